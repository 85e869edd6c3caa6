#pragma once
// The shell's part of web requests: one connection delegate per transfer,
// driving a WebTransfer on one of two process-wide operation queues (file
// URLs on the file queue, one operation per processor; every other URL on the
// web queue, five per processor), and reporting what happens on the wire to
// the engine through the report functions it installs. The engine reaches the
// delegate only through the C functions below; the delegate pointer is its
// handle, held from CreateWWWConnection until DestroyWWWConnection.
//
// Order of the reports of one transfer, all on one queue thread, one at a
// time: for a final response (never an interim 1xx, never a followed
// redirect) the error first when its status is 400 or more, then the response;
// its body chunks; on a failure the error; then always the finish, last. Only
// after the finish (or when a transfer aborted before its operation ran never
// starts) is the transfer signalled done, so a thread that sees it done sees
// every report, and nothing reaches the engine's record afterwards.
//
// A URL's user information is taken off it (and kept for one answer to a 401
// challenge, on the URL's own host); the request goes to the URL without it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/kit/web/WebTransfer.h"

// What the engine is told. Any null entry is skipped.
struct WWWConnectionReports
{
    // status, the announced length of the body (0 when none, or for a
    // redirect), the header text ("Status: HTTP/1.1 <code> <text>\n", then
    // "Name: value\n" per field as received; null when no response had one).
    void (*response)(void* udata, int32_t status, int64_t estimatedLength, const char* headerText);
    void (*data)(void* udata, const void* bytes, int32_t length, int64_t estimatedLength);
    // An HTTP status of 400 or more with its text, or a failure's code (the
    // system's negative URL error codes) with its description.
    void (*error)(void* udata, int32_t code, const char* message);
    void (*finished)(void* udata);
    void (*uploadProgress)(void* udata, uint64_t written, uint64_t expected);
    // The shell's own log lines (the plain-http warning); null writes them
    // to the standard error stream, as the shell's other lines.
    void (*log)(const char* message);
};
void SetWWWConnectionReports(const WWWConnectionReports& reports);

// Request headers in the order they are sent.
using WWWHeaderDictionary = std::vector<std::pair<std::string, std::string>>;

struct WWWConnectionDelegate;

// A challenge put to a delegate's authentication hook.
struct WWWAuthenticationChallenge
{
    enum Method
    {
        kServerTrust, // how the server's certificate is evaluated, before an https request
        kHTTPAuth,    // a 401 answer asking for credentials
    };
    Method method = kServerTrust;
    // The host that asks (lower case).
    std::string host;
    // What a hook that settles the challenge answers: for server trust, the
    // certificates (PEM) accepted beside the system's; for a 401, the
    // credentials to answer with (empty: the challenge is cancelled).
    std::string trustedCertificates;
    std::string user;
    std::string password;
};

// A delegate class: its hook answers true when it settled a challenge, false
// to leave it to the default handling (server trust: the system's
// certificates; a 401: the URL's credentials, once). A null hook is its
// superclass's. Every class descends from "VeltoWWWConnectionDelegate".
struct WWWConnectionDelegateClass
{
    const char* name;
    const WWWConnectionDelegateClass* superclass;
    bool (*handleAuthenticationChallenge)(WWWAuthenticationChallenge& challenge);
};
// "VeltoWWWConnectionDelegate": its hook settles nothing.
extern const WWWConnectionDelegateClass kWWWConnectionDelegateClass;
// "VeltoWWWConnectionSelfSignedCertDelegate": settles server trust by
// accepting, beside the system's certificates, the ones in the file that
// WWWSelfSignedCertificateFile names. Without that setting (the default) it
// accepts nothing more than its superclass: a certificate that signs itself is
// trusted only where a build names it.
extern const WWWConnectionDelegateClass kWWWConnectionSelfSignedCertDelegateClass;

// A request provider: the request for a method, a URL (without user
// information) and the headers. "VeltoWWWRequestDefaultProvider" sets the
// three as given.
struct WWWRequestProviderClass
{
    const char* name;
    kit::WebTransferRequest (*allocRequest)(const std::string& method, const std::string& url,
                                            const WWWHeaderDictionary& headers);
};
extern const WWWRequestProviderClass kWWWRequestDefaultProviderClass;

// Classes the two settings below may name, beside the built-in ones
// (registering a name again replaces it). Main thread, before the
// connections that use them.
void RegisterWWWConnectionDelegateClass(const WWWConnectionDelegateClass* delegateClass);
void RegisterWWWRequestProviderClass(const WWWRequestProviderClass* providerClass);

// The classes connections are made with, read at each CreateWWWConnection (a
// build may substitute its own). A delegate class that is not registered or
// does not descend from "VeltoWWWConnectionDelegate", or a provider that is
// not registered, ends the process ("You MUST subclass
// VeltoWWWConnectionDelegate", "You MUST implement VeltoWWWRequestProvider
// protocol"). Defaults "VeltoWWWConnectionDelegate" and
// "VeltoWWWRequestDefaultProvider".
extern const char* WWWDelegateClassName;
extern const char* WWWRequestProviderClassName;
// The PEM file of the self-signed certificates the self-signed delegate class
// accepts; null (the default) or empty names none.
extern const char* WWWSelfSignedCertificateFile;

// A new delegate holding the request; nothing is sent yet. headers may be null.
WWWConnectionDelegate* CreateWWWConnection(void* udata, const char* method, const WWWHeaderDictionary* headers,
                                           const char* url);
// Attaches the body (copied; none when body is null or length 0, and then no
// "Content-Length"), sets the time-out (whole seconds, UINT64_MAX for none;
// the connect and stall limits hold in every case) and queues the connection.
// With blocking, redirects end the transfer (reported as a response with its
// "Location"), and the call returns once the transfer is done.
void StartWWWConnection(WWWConnectionDelegate* delegate, const void* body, uint64_t length, bool blocking,
                        uint64_t timeoutSeconds);
// Set before StartWWWConnection: a redirect then ends the transfer, as with
// blocking, without being followed (reported as a response whose "Location"
// is the absolute target), so that the caller decides where the request goes
// next. Off by default: redirects are followed as IsWWWRedirectFollowed says.
void SetWWWConnectionManuallyHandleRedirect(WWWConnectionDelegate* delegate, bool manual);
// Returns once the transfer is done; at once when it already is.
void WaitForWWWConnection(WWWConnectionDelegate* delegate);
bool IsWWWConnectionDone(WWWConnectionDelegate* delegate);
// Cancels; any thread, also from inside a report. The running operation ends
// at once and sends its finish; one that has not started never starts.
void AbortWWWConnection(WWWConnectionDelegate* delegate);
// Cancels, waits until no report of this transfer can still run (unless
// called from its own report) and drops the engine's reference.
void DestroyWWWConnection(WWWConnectionDelegate* delegate);

// The name of the queue the delegate's connection was put on (empty before
// start): "org.velto3d.WebOperationQueue" or "org.velto3d.FileOperationQueue".
std::string GetWWWConnectionQueueName(WWWConnectionDelegate* delegate);
// The processor count that sizes the queues (default: the machine's); resizes
// them when they exist.
void SetWWWConnectionProcessorCount(int32_t count);
// The connect and stall limits of connections started from now on (seconds,
// below 1 counts as 1; defaults 60 and 120).
void SetWWWConnectionTimeLimits(long connectSeconds, long stallSeconds);

// The URL without its user information, keeping port, path, query and
// fragment; user and password get what it held (empty without). False when
// the text does not parse as a URL (the outputs are then untouched).
bool SplitWWWUserInformation(const char* url, std::string& cleanedUrl, std::string& user, std::string& password);

// Reads an HTTP status line ("HTTP/1.1 404 Not Found", line break allowed):
// the code (at most three digits; 0 without) and the text after it. False,
// outputs untouched, for a line that is not one.
bool ReadWWWStatusLine(const std::string& line, int32_t& status, std::string& reason);

// Whether a redirect from fromUrl to location (absolute, or relative to
// fromUrl) is followed: to https; to plain http only from plain http, and from
// a service on this machine (127.0.0.0/8, "localhost", [::1]) only to this
// machine. A request sent over https or to this machine carries what the game
// signed: it never goes on in the clear to another host. A target with user
// information (a name or password in its address) is never followed: the
// transport would send them there unasked. When refused and
// refusal is given, it gets the error text naming the target's scheme and host.
bool IsWWWRedirectFollowed(const char* fromUrl, const char* location, std::string* refusal = nullptr);
