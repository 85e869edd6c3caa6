// The state packer's cost per view: 100 transform states (position, rotation,
// scale) packed against their previous state, half of them moved, against a
// plain copy of the same native bytes. And an arriving remote call of five
// parameters matched against its receiving script method's declaration and
// run, against reading the same bits from the stream into the same sum by
// hand. A master server's host-list reply of 100 hosts read into host
// records, against copying its bytes. The transport layer's random generator
// against std::mt19937 drawing as many numbers. Each side checks what it
// produced.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Platform/raknet/DatabaseTable.h"
#include "Runtime/networking/MasterServerInterface.h"
#include "Runtime/networking/TransportLayer.h"

#include "Benchmarks/BaselineRatios.h"
#include "Platform/raknet/BitStream.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/networking/NetworkRPCInvoke.h"
#include "Runtime/networking/StatePacker.h"

namespace
{
// Must stay even. BenchMakeViews moves the views with an even index, so 100 gives 50 changed ones,
// the kBenchViewCount / 2 that the check expects; 101 would give 51 against 50.
constexpr int kBenchViewCount = 100;

// Ten floats without padding, 12 + 16 + 12 = 40 bytes. The copy moves exactly these bytes, and the
// packer's new state is expected to have the same size.
struct BenchViewState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// The bases are made and the views are packed through this one function, so a field lies at the
// same place in both states. A change of order here changes both together.
void BenchSerialize(StatePacker& packer, BenchViewState& state)
{
    packer.Serialize(state.position, 0.00001f);
    packer.Serialize(state.rotation, 0.0001f);
    packer.Serialize(state.scale, 0.00001f);
}

// states[i] belongs to bases[i]. The packer takes its base by address, so bases must not grow or
// go away while a packer is using it.
struct BenchViews
{
    std::vector<BenchViewState> states;
    std::vector<StatePacker::StateBuffer> bases;
};

BenchViews BenchMakeViews()
{
    BenchViews views;
    for (int i = 0; i < kBenchViewCount; ++i)
    {
        BenchViewState state;
        state.position = Vector3f(static_cast<float>(i), 2.0f, -static_cast<float>(i));
        state.rotation = Quaternionf(0.0f, 0.38268f, 0.0f, 0.92388f);
        state.scale = Vector3f(1.0f, 1.0f, 1.0f);
        raknet::BitStream stream;
        const StatePacker::StateBuffer empty;
        StatePacker packer(stream, &empty, false);
        BenchSerialize(packer, state);
        // Taken before the move below. The base keeps y = 2.0 while an even view's stored state
        // has 2.5; taken after the move, all 100 views would pack as unchanged.
        views.bases.push_back(packer.GetNewState());
        // Every other view has moved since its base.
        if (i % 2 == 0)
            state.position.y += 0.5f;
        views.states.push_back(state);
    }
    return views;
}

void BM_PackViewStatesAgainstDeltaBase(benchmark::State& state)
{
    BenchViews views = BenchMakeViews();
    raknet::BitStream stream;
    for (auto _ : state)
    {
        int changed = 0;
        size_t newStateBytes = 0;
        for (int i = 0; i < kBenchViewCount; ++i)
        {
            // One stream serves all views, so it is emptied before each. Otherwise the bits would
            // pile up over views and iterations, and the growth of the buffer would be timed too.
            stream.Reset();
            StatePacker packer(stream, &views.bases[i], false);
            BenchSerialize(packer, views.states[i]);
            changed += packer.HasChanged() ? 1 : 0;
            newStateBytes += packer.GetNewState().size();
            benchmark::DoNotOptimize(stream.GetData());
        }
        // Expects 50 changed views and 100 × 40 = 4,000 bytes of new state. An unmoved view also
        // counts its full 40 bytes, since its new state is the base of the next packing.
        if (changed != kBenchViewCount / 2 || newStateBytes != kBenchViewCount * sizeof(BenchViewState))
        {
            state.SkipWithError("the packer's output is not the expected one");
            // SkipWithError does not leave a range-based benchmark loop by itself; without the
            // break the remaining iterations would still run.
            break;
        }
    }
}
BENCHMARK(BM_PackViewStatesAgainstDeltaBase)->Unit(benchmark::kMicrosecond);

void BM_CopyViewStateBytes(benchmark::State& state)
{
    BenchViews views = BenchMakeViews();
    std::vector<uint8_t> out(sizeof(BenchViewState));
    for (auto _ : state)
    {
        size_t copied = 0;
        for (int i = 0; i < kBenchViewCount; ++i)
        {
            std::memcpy(out.data(), &views.states[i], sizeof(BenchViewState));
            benchmark::DoNotOptimize(out.data());
            // Every copy goes to the same 40 bytes. The pointer escape and the clobber make each
            // one count as observed; without them the compiler could drop the copies that the next
            // one overwrites.
            benchmark::ClobberMemory();
            copied += sizeof(BenchViewState);
        }
        // The buffer holds just the last view by now, so the bytes are compared with states.back()
        // while the total covers the other views.
        if (copied != kBenchViewCount * sizeof(BenchViewState) ||
            std::memcmp(out.data(), &views.states.back(), sizeof(BenchViewState)) != 0)
        {
            state.SkipWithError("the copy is not the expected one");
            break;
        }
    }
}
BENCHMARK(BM_CopyViewStateBytes)->Unit(benchmark::kMicrosecond);

// The five parameters' wire form: 32-bit integer, float, bit, Vector3,
// player.
raknet::BitStream BenchFiveParameters()
{
    raknet::BitStream stream;
    // Without a base there is nothing to take a difference against, so the values go out in full
    // and can be read back with plain stream reads.
    StatePacker packer(stream, nullptr, false);
    int32_t number = 7;
    float scale = 0.5f;
    bool flag = true;
    Vector3f position(1.0f, 2.0f, 3.0f);
    int32_t player = 2;
    // The order is a contract with BM_ReadFiveParametersByHand, which reads an integer, a float, a
    // bit, three floats for the vector and an integer.
    packer.Serialize(number);
    packer.Serialize(scale, 0.0f);
    packer.Serialize(flag);
    packer.Serialize(position, 0.0f);
    packer.Serialize(player);
    return stream;
}
// The flag counts as 1 and the vector as 1 + 2 + 3 = 6, which gives 16.5. Each term and partial
// sum is exact in a float, so both sides may compare with != and need no tolerance.
constexpr float kBenchFiveSum = 7.0f + 0.5f + 1.0f + 6.0f + 2.0f;

void BM_InvokeRPCOfFiveParameters(benchmark::State& state)
{
    GameObject* object = NewScriptTestObject("Receiver");
    ::MonoBehaviour* behaviour = AddScript<GameScripts::RPCReceiver>(*object);
    dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
    // The method is looked up by name once, before the timing, so the loop measures the matching
    // of the arguments and the call, not the search.
    ClassMethods(ambrel::ClassOf<GameScripts::RPCReceiver>(), methods);
    ScriptingMethodPtr takeFive = nullptr;
    for (ScriptingMethodPtr method : methods)
        if (std::strcmp(MethodName(method), "TakeFive") == 0)
            takeFive = method;
    raknet::BitStream stream = BenchFiveParameters();
    const NetworkMessageInfo info;
    for (auto _ : state)
    {
        // Each call consumes the bits. Without the rewind the second iteration would start reading
        // behind the last parameter.
        stream.ResetReadPointer();
        // Cleared so that the sum left by the previous iteration cannot pass for the result of a
        // call that never reached the method.
        GameScripts::RPCReceiver::s_FiveSum = 0.0f;
        if (!InvokeNetworkRPC(*behaviour, takeFive, stream, info, 0) ||
            GameScripts::RPCReceiver::s_FiveSum != kBenchFiveSum)
        {
            state.SkipWithError("the call did not reach the receiver with its arguments");
            // A break and not a return, so that the object is still destroyed below.
            break;
        }
    }
    DestroyScriptTestObject(object);
}
BENCHMARK(BM_InvokeRPCOfFiveParameters)->Unit(benchmark::kNanosecond);

void BM_ReadFiveParametersByHand(benchmark::State& state)
{
    raknet::BitStream stream = BenchFiveParameters();
    for (auto _ : state)
    {
        stream.ResetReadPointer();
        int32_t number = 0;
        float scale = 0.0f;
        bool flag = false;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        int32_t player = 0;
        // The chain stops at the first read that fails and leaves the later values at zero; read
        // is then false and the benchmark reports the error.
        const bool read = stream.ReadInt32(number) && stream.ReadFloat(scale) && stream.ReadBit(flag) &&
                          stream.ReadFloat(x) && stream.ReadFloat(y) && stream.ReadFloat(z) && stream.ReadInt32(player);
        float sum = number + scale + (flag ? 1.0f : 0.0f) + x + y + z + player;
        benchmark::DoNotOptimize(sum);
        if (!read || sum != kBenchFiveSum)
        {
            state.SkipWithError("the hand-read values are not the written ones");
            break;
        }
    }
}
BENCHMARK(BM_ReadFiveParametersByHand)->Unit(benchmark::kNanosecond);
} // namespace

namespace
{
// The check in BM_ParseHostListReplyOf100Hosts names host 99 and port 25099 directly, so it has to
// change along with this count.
constexpr int kBenchHostCount = 100;
constexpr int kBenchRandomCount = 1000;

// Number cells leave bytes empty, and text and binary cells pass 0 as their number.
raknet::DatabaseCell BenchCell(raknet::DatabaseCellType type, double number, std::string bytes = {})
{
    return raknet::MakeDatabaseCell(type, number, std::move(bytes));
}

// A reply as the master server sends it: 100 rows of 13 cells, two addresses each.
std::vector<uint8_t> BenchHostListReply()
{
    raknet::DatabaseTable table;
    for (int i = 0; i < kBenchHostCount; ++i)
    {
        raknet::DatabaseRow row;
        row.rowId = static_cast<uint32_t>(i + 1);
        // Cells are found by position, so the thirteen indices below have to keep the order in
        // which the reply is parsed.
        row.cells.resize(13);
        std::string addresses = "10.0.0." + std::to_string(i % 250);
        // An address takes a fixed 16 bytes, filled up with zeros. The second has 11 characters
        // and 5 zeros, so the cell is 32 bytes long, which the parser is expected to split into
        // two addresses.
        addresses.resize(16, '\0');
        addresses += std::string("192.168.1.7").append(5, '\0');
        row.cells[0] = BenchCell(raknet::kDatabaseNumber, i + 1);
        row.cells[1] = BenchCell(raknet::kDatabaseText, 0, "127.0.0.1|" + std::to_string(20000 + i));
        row.cells[2] = BenchCell(raknet::kDatabaseNumber, 20000 + i);
        row.cells[3] = BenchCell(raknet::kDatabaseNumber, 1.0e6);
        row.cells[4] = BenchCell(raknet::kDatabaseNumber, i % 2);
        row.cells[5] = BenchCell(raknet::kDatabaseText, 0, "Host game number " + std::to_string(i));
        row.cells[6] = BenchCell(raknet::kDatabaseNumber, i % 8);
        row.cells[7] = BenchCell(raknet::kDatabaseNumber, 8);
        row.cells[8] = BenchCell(raknet::kDatabaseNumber, 0);
        row.cells[9] = BenchCell(raknet::kDatabaseBinary, 0, addresses);
        // This is the port the parsed host is checked for: row 99 gives 25000 + 99 = 25099.
        row.cells[10] = BenchCell(raknet::kDatabaseNumber, 25000 + i);
        row.cells[11] =
            BenchCell(raknet::kDatabaseText, 0, std::to_string(1234567890123ull + static_cast<unsigned>(i)));
        row.cells[12] = BenchCell(raknet::kDatabaseText, 0, "Stage eleven, all welcome");
        table.rows.push_back(std::move(row));
    }
    raknet::BitStream stream;
    // The message's ID byte comes first and stays in the buffer that ParseHostListReply is given.
    stream.WriteUInt8(raknet::kIdDatabaseQueryReply);
    raknet::WriteDatabaseTable(stream, table);
    // The pointer pair copies the used bytes out, because the stream ends with this function.
    return {stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed()};
}

void BM_ParseHostListReplyOf100Hosts(benchmark::State& state)
{
    const std::vector<uint8_t> reply = BenchHostListReply();
    std::vector<HostData> hosts;
    for (auto _ : state)
    {
        // Emptied so that the size check counts the hosts of this iteration alone. The vector
        // keeps its capacity, so later iterations do not pay for growing it.
        hosts.clear();
        const bool read = ParseHostListReply(reply.data(), static_cast<uint32_t>(reply.size()), "TowerDefence", hosts);
        // The size is tested before hosts[99] is touched, so a short result ends in the error and
        // not in a read past the end.
        if (!read || hosts.size() != kBenchHostCount || hosts[99].port != 25099 || hosts[99].ip.size() != 2)
        {
            state.SkipWithError("the reply was not read into its 100 hosts");
            return;
        }
        benchmark::DoNotOptimize(hosts.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_ParseHostListReplyOf100Hosts)->Unit(benchmark::kMicrosecond);

void BM_CopyHostListReplyBytes(benchmark::State& state)
{
    const std::vector<uint8_t> reply = BenchHostListReply();
    std::vector<uint8_t> copy;
    for (auto _ : state)
    {
        copy.assign(reply.begin(), reply.end());
        // Size and last byte stand for the whole copy, which keeps the check cheap inside the
        // timed loop. The reply has at least its ID byte, so back() is valid.
        if (copy.size() != reply.size() || copy.back() != reply.back())
        {
            state.SkipWithError("the copy is not the reply");
            return;
        }
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_CopyHostListReplyBytes)->Unit(benchmark::kMicrosecond);

// The sums of the first 1000 numbers, computed once outside the timing.
uint64_t BenchXorShiftSum()
{
    // Uses the seed of the timed loop; the two sums can be equal only if both start from the same
    // state.
    TransportXorShift generator(12345);
    uint64_t sum = 0;
    for (int i = 0; i < kBenchRandomCount; ++i)
        sum += generator.Next();
    return sum;
}

uint64_t BenchMersenneSum()
{
    std::mt19937 generator(12345);
    // A thousand draws below 2^32 add up to less than 4.3e12, so the 64-bit sum cannot overflow.
    uint64_t sum = 0;
    for (int i = 0; i < kBenchRandomCount; ++i)
        sum += generator();
    return sum;
}

void BM_TransportRandom(benchmark::State& state)
{
    const uint64_t expected = BenchXorShiftSum();
    for (auto _ : state)
    {
        // Built anew in each iteration, so the seeding is timed and every iteration repeats the
        // sequence behind expected.
        TransportXorShift generator(12345);
        uint64_t sum = 0;
        for (int i = 0; i < kBenchRandomCount; ++i)
            sum += generator.Next();
        if (sum != expected)
        {
            state.SkipWithError("the generator's sequence changed");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TransportRandom)->Unit(benchmark::kMicrosecond);

void BM_Mt19937(benchmark::State& state)
{
    const uint64_t expected = BenchMersenneSum();
    for (auto _ : state)
    {
        // Seeding fills 624 words and is part of the time. The 1000 draws regenerate that state
        // twice, before the first draw and before the 625th.
        std::mt19937 generator(12345);
        uint64_t sum = 0;
        for (int i = 0; i < kBenchRandomCount; ++i)
            sum += generator();
        if (sum != expected)
        {
            state.SkipWithError("the generator's sequence changed");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Mt19937)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Has to precede the benchmarks, because the remote-call one creates an object with a script
    // on it.
    EnsureScriptComponentWorld();
    // The strings must match the registered function names. In each pair the first is the measured
    // code and the second its baseline, so the ratio is the first's time in multiples of the
    // second's.
    return RunBenchmarksWithRatios(argc, argv,
                                   {{"BM_PackViewStatesAgainstDeltaBase", "BM_CopyViewStateBytes"},
                                    {"BM_InvokeRPCOfFiveParameters", "BM_ReadFiveParametersByHand"},
                                    {"BM_ParseHostListReplyOf100Hosts", "BM_CopyHostListReplyBytes"},
                                    {"BM_TransportRandom", "BM_Mt19937"}});
}
