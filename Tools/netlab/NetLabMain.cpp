// velto-netlab: the loopback master server, facilitator, proxy and tester in
// one program, for trying legacy networking without outside services.
//   velto-netlab [--host ADDRESS] [--master PORT] [--facilitator PORT]
//                [--proxy PORT] [--tester PORT] [--nat-type N] [--seconds S]
//                [--sample-host GAMETYPE]
// Ports default to the engine's endpoint settings (23466, 50005, 10746,
// 10737); 0 takes any free port; a role given port -1 does not start. The
// bound ports are printed, one "role port" line each. Runs until killed, or
// for S seconds. --sample-host puts one host of that game type in the master
// server's table, for a client to list.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Tools/netlab/NetLabServers.h"

int main(int argc, char** argv)
{
    std::string host = "127.0.0.1";
    long ports[4] = {23466, 50005, 10746, 10737};
    const char* names[4] = {"master", "facilitator", "proxy", "tester"};
    long natType = 0;
    double seconds = -1.0;
    std::string sampleHostType;
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        if (i + 1 >= argc)
        {
            std::fprintf(stderr, "velto-netlab: %s needs a value\n", flag.c_str());
            return 2;
        }
        const char* value = argv[++i];
        char* end = nullptr;
        const long number = std::strtol(value, &end, 10);
        const bool numeric = end != value && *end == '\0';
        bool known = false;
        for (int r = 0; r < 4; ++r)
            if (flag == std::string("--") + names[r])
            {
                if (!numeric || number < -1 || number > 65535)
                {
                    std::fprintf(stderr, "velto-netlab: bad port '%s' for %s\n", value, flag.c_str());
                    return 2;
                }
                ports[r] = number;
                known = true;
            }
        if (flag == "--host")
            host = value, known = true;
        else if (flag == "--nat-type" && numeric && number >= 0 && number <= 255)
            natType = number, known = true;
        else if (flag == "--sample-host" && *value != '\0')
            sampleHostType = value, known = true;
        else if (flag == "--seconds")
            seconds = std::strtod(value, nullptr), known = true;
        if (!known)
        {
            std::fprintf(stderr, "velto-netlab: unknown or bad option %s %s\n", flag.c_str(), value);
            return 2;
        }
    }
    netlab::LoopbackMasterServer master;
    netlab::LoopbackFacilitator facilitator;
    netlab::LoopbackProxy proxy;
    netlab::LoopbackTester tester;
    tester.SetNatType(static_cast<uint8_t>(natType));
    if (!sampleHostType.empty())
        master.AddRow(sampleHostType, netlab::SampleHostRow(host));
    netlab::LoopbackService* services[4] = {&master, &facilitator, &proxy, &tester};
    for (int r = 0; r < 4; ++r)
    {
        if (ports[r] < 0)
            continue;
        if (!services[r]->Start(static_cast<uint16_t>(ports[r]), host.c_str()))
        {
            std::fprintf(stderr, "velto-netlab: cannot start the %s on %s:%ld\n", names[r], host.c_str(), ports[r]);
            return 1;
        }
        std::printf("%s %u\n", names[r], services[r]->Port());
    }
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    while (seconds < 0 || std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds)
    {
        int handled = 0;
        for (int r = 0; r < 4; ++r)
            if (ports[r] >= 0)
                handled += services[r]->Pump();
        tester.PumpConnectBacks();
        if (handled == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}
