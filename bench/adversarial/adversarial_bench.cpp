// The adversarial cost benchmark: every operation of the library on hostile
// input shapes at n and 4n units, with the ratios of time and peak memory
// between the two. A linear operation shows about 4 for both; far above that
// is a finding, as is a peak memory many times the input.
//
//   adversarial_bench [--scale F] [--limit SECONDS] [--only TEXT]...
//
// --scale multiplies every n (default 1); --limit ends one measurement after
// that many seconds (default 60); --only keeps the rows whose "shape /
// operation" contains one of the texts. Each measurement runs in a child
// process of its own (see measure.h); see README.md for the figures.
#include <openssl/x509.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ORQTalverin5_Parsingva.h"
#include "measure.h"
#include "shapes.h"

namespace adversarial {
namespace {

// What a call holds between preparation and the measured run.
struct State {
    // Results of the preparation step that the measured run then reads.
    CertBasicStruct cert{};
    CRLBasicStruct crl{};
    CRLInfoStruct crlInfo{};
};

// The issuer for both signature checks. Run decodes it before any measurement and releases it
// after the table is printed.
CertBasicStruct g_ca{};  // decoded once before any child starts

// Narrows the buffer size to the library's 32-bit length type.
std::int32_t Length(const Bytes& b) { return static_cast<std::int32_t>(b.size()); }

using Step = std::int32_t (*)(const Bytes&, State&);

// What a row is judged against: kLinear allows a time ratio up to 8, kConstant up to 3, and
// kReference rows are never judged.
enum class Growth { kLinear, kConstant, kReference };

// prepare builds, in the State it shares with run, what the run needs, so that only run is timed.
struct Operation {
    const char* name;
    Kind kind;
    Growth growth;
    Step prepare;  // null: nothing to prepare
    Step run;
};

std::int32_t DecodeCert(const Bytes& in, State& s) { return DecodeCertificate(in.data(), Length(in), &s.cert); }

std::int32_t DecodeCrlInto(const Bytes& in, State& s) { return DecodeCRL(in.data(), Length(in), &s.crl); }

// Returns the decode status unchanged when decoding fails, so GetCRLInfo never sees a half-filled
// CRL.
std::int32_t DecodeCrlWithInfo(const Bytes& in, State& s)
{
    const std::int32_t st = DecodeCrlInto(in, s);
    return st != 0 ? st : GetCRLInfo(&s.crl, &s.crlInfo);
}

// A serial no CRL here lists, short enough that no CRL refuses it by length,
// so lookups and scans go all the way.
CRLSearchStruct AbsentSerial()
{
    // A three-byte serial; the other bytes of the record stay zero from value-initialisation.
    CRLSearchStruct search{};
    const std::uint8_t serial[] = {0x7F, 0xFF, 0xFF};
    std::memcpy(search.serialNumber, serial, sizeof serial);
    search.serialNumberLength = sizeof serial;
    return search;
}

// One runner for every DN getter, writing into a 512-byte buffer.
template <std::int32_t (*Getter)(const CertBasicStruct*, char*)>
std::int32_t DnGetter(const Bytes&, State& s)
{
    char dn[512];
    return Getter(&s.cert, dn);
}

// Reads the input as a C text; Input appends the terminating zero for DN-text shapes.
template <const char* Type>
std::int32_t RdnGetter(const Bytes& in, State&)
{
    char value[20];
    return GetRDNFromDN(reinterpret_cast<const char*>(in.data()), Type, value);
}

constexpr char kCountry[] = "C";
constexpr char kCommonName[] = "CN";

// Rows that decode inside run release the structure on success, so repeated runs in one child do
// not accumulate decoded data.
const Operation kOperations[] = {
    {"DecodeCertificate", Kind::kCertificate, Growth::kLinear, nullptr,
     [](const Bytes& in, State&) {
         CertBasicStruct c{};
         const std::int32_t st = DecodeCertificate(in.data(), Length(in), &c);
         if (st == 0) CertBasicStructDestructor(&c);
         return st;
     }},
    {"GetCertInfo", Kind::kCertificate, Growth::kLinear, DecodeCert,
     [](const Bytes&, State& s) {
         CertInfoStruct info;
         return GetCertInfo(&s.cert, &info);
     }},
    {"GetSerialNumber", Kind::kCertificate, Growth::kLinear, DecodeCert,
     [](const Bytes&, State& s) {
         std::uint8_t serial[20];
         std::int32_t length = sizeof serial;
         return GetSerialNumber(&s.cert, serial, &length);
     }},
    {"GetCertIssuerDN", Kind::kCertificate, Growth::kLinear, DecodeCert, DnGetter<GetCertIssuerDN>},
    {"GetCertSubjectDN", Kind::kCertificate, Growth::kLinear, DecodeCert, DnGetter<GetCertSubjectDN>},
    {"GetLDAPTypeCertIssuerDN", Kind::kCertificate, Growth::kLinear, DecodeCert,
     DnGetter<GetLDAPTypeCertIssuerDN>},
    {"GetLDAPTypeCertSubjectDN", Kind::kCertificate, Growth::kLinear, DecodeCert,
     DnGetter<GetLDAPTypeCertSubjectDN>},
    {"GetCertValidity", Kind::kCertificate, Growth::kLinear, DecodeCert,
     [](const Bytes&, State& s) {
         CertTimeStruct from, to;
         return GetCertValidity(&s.cert, &from, &to);
     }},
    {"VerifyCertSignature", Kind::kCertificate, Growth::kLinear, DecodeCert,
     [](const Bytes&, State& s) { return VerifyCertSignature(&s.cert, &g_ca); }},
    {"OpenSSL d2i_X509", Kind::kCertificate, Growth::kReference, nullptr,
     [](const Bytes& in, State&) {
         const unsigned char* p = in.data();
         X509* x = d2i_X509(nullptr, &p, static_cast<long>(in.size()));
         X509_free(x);
         return std::int32_t{x != nullptr ? 0 : 1};
     }},
    {"GetExtension", Kind::kExtensions, Growth::kLinear, nullptr,
     [](const Bytes& in, State&) {
         const std::int32_t keyUsage[] = {2, 5, 29, 15};  // absent: every extension is read
         std::uint8_t critical = 0;
         std::int32_t length = 0;
         return GetExtension(in.data(), Length(in), keyUsage, 4, &critical, nullptr, &length);
     }},
    {"GetSubjectDirectoryAttributes", Kind::kAttributes, Growth::kLinear, nullptr,
     [](const Bytes& in, State&) {
         const std::int32_t subjectType[] = {2, 16, 886, 1, 100, 2, 1};
         std::int32_t length = 0;
         return GetSubjectDirectoryAttributes(in.data(), Length(in), subjectType, 7, nullptr, &length);
     }},
    {"ExtractOIDFromDerCode", Kind::kOid, Growth::kLinear, nullptr,
     [](const Bytes& in, State&) {
         char text[52];
         return ExtractOIDFromDerCode(in.data(), Length(in), text);
     }},
    {"GetRDNFromDN, absent type", Kind::kDnText, Growth::kLinear, nullptr, RdnGetter<kCountry>},
    {"GetRDNFromDN, first type", Kind::kDnText, Growth::kLinear, nullptr, RdnGetter<kCommonName>},
    {"DecodeCRL", Kind::kCrl, Growth::kLinear, nullptr,
     [](const Bytes& in, State&) {
         CRLBasicStruct crl{};
         const std::int32_t st = DecodeCRL(in.data(), Length(in), &crl);
         if (st == 0) CRLBasicStructDestructor(&crl);
         return st;
     }},
    {"GetCRLInfo", Kind::kCrl, Growth::kConstant, DecodeCrlInto,
     [](const Bytes&, State& s) { return GetCRLInfo(&s.crl, &s.crlInfo); }},
    {"FastSearchCRL", Kind::kCrl, Growth::kConstant, DecodeCrlWithInfo,
     [](const Bytes&, State& s) {
         CRLSearchStruct search = AbsentSerial();
         return FastSearchCRL(&search, &s.crlInfo);
     }},
    {"SearchCRL full scan", Kind::kCrl, Growth::kLinear, DecodeCrlInto,
     [](const Bytes&, State& s) {
         CRLSearchStruct search = AbsentSerial();
         return SearchCRL(&search, &s.crl, 2);
     }},
    {"VerifyCRLSignature", Kind::kCrl, Growth::kLinear, DecodeCrlInto,
     [](const Bytes&, State& s) { return VerifyCRLSignature(&s.crl, &g_ca); }},
    {"GetCRLRecord walk", Kind::kCrl, Growth::kLinear, nullptr,
     [](const Bytes& in, State&) {
         CRLRecordStruct record;
         std::int32_t st = 0;
         // Walks records 1, 2, 3 and so on until a call fails, and returns the status that ended
         // the walk, which is the status for the first index past the last record.
         for (std::int32_t n = 1; st == 0; ++n) st = GetCRLRecord(in.data(), Length(in), n, &record);
         return st;
     }},
    {"OpenSSL d2i_X509_CRL", Kind::kCrl, Growth::kReference, nullptr,
     [](const Bytes& in, State&) {
         const unsigned char* p = in.data();
         X509_CRL* x = d2i_X509_CRL(nullptr, &p, static_cast<long>(in.size()));
         X509_CRL_free(x);
         return std::int32_t{x != nullptr ? 0 : 1};
     }},
};

// Defaults: scale 1, a 60-second limit, and no --only filter, which keeps every row.
struct Options {
    double scale = 1;
    double limit = 60;
    std::vector<std::string> only;
};

// A row is kept when any --only text is a substring of its "shape / operation" title.
bool Selected(const Options& o, const std::string& row)
{
    if (o.only.empty()) return true;
    return std::any_of(o.only.begin(), o.only.end(),
                       [&row](const std::string& t) { return row.find(t) != std::string::npos; });
}

// The kinds must match; a shape with an empty operations list takes every operation of its kind.
bool Applies(const Shape& shape, const Operation& op)
{
    if (op.kind != shape.kind) return false;
    return shape.operations.empty() ||
           std::find(shape.operations.begin(), shape.operations.end(), op.name) != shape.operations.end();
}

// Timed-out, crashed and prepare-failed samples print a marker instead of a time. Otherwise the
// unit follows the size: 0.0005 s prints "500.00 us" and 0.2 s prints "200.00 ms".
std::string Time(const Sample& s, double limit)
{
    char text[32];
    switch (s.end) {
    case Sample::End::kTimedOut:
        std::snprintf(text, sizeof text, ">%.0f s", limit);
        return text;
    case Sample::End::kCrashed:
        std::snprintf(text, sizeof text, "signal %d", s.signal);
        return text;
    case Sample::End::kPrepareFailed:
        return "-";
    case Sample::End::kDone:
        break;
    }
    if (s.seconds < 1e-3) {
        std::snprintf(text, sizeof text, "%.2f us", s.seconds * 1e6);
    } else if (s.seconds < 1) {
        std::snprintf(text, sizeof text, "%.2f ms", s.seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", s.seconds);
    }
    return text;
}

// Below 1 MiB the size is whole kilobytes, so 524288 prints "512 KB"; from 1 MiB up, 3145728
// prints "3.0 MB".
std::string Size(double bytes)
{
    char text[32];
    if (bytes < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.0f KB", bytes / 1024);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024 * 1024));
    }
    return text;
}

// Note the order: the result is b over a, so Ratio(2e-3, 8e-3) gives "4.0".
std::string Ratio(double a, double b)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", b / a);
    return text;
}

// Statuses 0, -1 and -2 print as decimals; any other status prints as eight hex digits of its
// 32-bit pattern, so 16 gives "00000010".
std::string Code(std::int32_t status)
{
    char text[16];
    if (status == 0 || status == -1 || status == -2) {
        std::snprintf(text, sizeof text, "%d", status);
    } else {
        std::snprintf(text, sizeof text, "%08X", static_cast<std::uint32_t>(status));
    }
    return text;
}

// Judgement of a row, empty when the figures are what the growth expects.
// Times below this are too short to judge a ratio on a shared machine.
constexpr double kJudgedSeconds = 50e-6;
// Memory below 1 MiB at 4n is not judged at all.
constexpr double kJudgedMemory = 1 << 20;

// Crashes and time-outs at 4n are reported first. A row where either sample did not finish
// otherwise gets no verdict. Example for a linear row: 1 ms at n and 10 ms at 4n gives a ratio of
// 10, which is over 8, so the verdict is "TIME x10.0". A peak of 8 MiB on a 2 MiB input is 4 times
// the input, over 3, so "MEMORY 4.0x input" is added.
std::string Verdict(const Operation& op, const Sample& a, const Sample& b, std::size_t input4n)
{
    if (op.growth == Growth::kReference) return "";
    if (b.end == Sample::End::kCrashed) return "CRASH";
    if (b.end == Sample::End::kTimedOut) return a.end == Sample::End::kTimedOut ? "TIME: over the limit" : "TIME: 4n over the limit";
    if (a.end != Sample::End::kDone || b.end != Sample::End::kDone) return "";
    std::string verdict;
    const double timeBound = op.growth == Growth::kConstant ? 3 : 8;
    if (b.seconds >= kJudgedSeconds && b.seconds / a.seconds > timeBound) {
        verdict += "TIME x" + Ratio(a.seconds, b.seconds) + " ";
    }
    if (static_cast<double>(b.memory) >= kJudgedMemory) {
        // a.memory is raised to at least 1 so that a zero peak at n cannot divide by zero.
        const double memoryRatio = static_cast<double>(b.memory) / static_cast<double>(std::max<std::size_t>(a.memory, 1));
        // Below a megabyte at n, page granularity decides the ratio: the CRL
        // table, mapped in 2 MB huge pages from 2 MB on, jumps from 0.7 MB to
        // 4.4 MB between 100000 and 400000 entries.
        if (memoryRatio > 6 && static_cast<double>(a.memory) >= kJudgedMemory) {
            verdict += "MEMORY x" + Ratio(1, memoryRatio) + " ";
        }
        // DecodeCRL is held to a tighter memory bound than the other operations: 1.5 times the
        // input instead of 3.
        const double allowed = std::strcmp(op.name, "DecodeCRL") == 0 ? 1.5 : 3.0;
        const double multiple = static_cast<double>(b.memory) / static_cast<double>(input4n);
        if (multiple > allowed) verdict += "MEMORY " + Ratio(1, multiple) + "x input ";
    }
    // Drops the trailing space left by the last finding.
    if (!verdict.empty()) verdict.pop_back();
    return verdict;
}

Bytes Input(const Shape& shape, std::size_t units)
{
    Bytes b = shape.make(units);
    if (shape.kind == Kind::kDnText) b.push_back(0);  // a C text
    return b;
}

std::string KindName(Kind kind)
{
    switch (kind) {
    case Kind::kCertificate: return "certificate";
    case Kind::kCrl: return "CRL";
    case Kind::kExtensions: return "extensions block";
    case Kind::kAttributes: return "directory attributes";
    case Kind::kOid: return "OID";
    case Kind::kDnText: return "DN text";
    }
    return "";
}

int Run(const Options& options)
{
    der::Signer signer;
    // The CA is built with the same signer as the shapes; if it does not decode, nothing is
    // measured and the status is 1.
    const Bytes ca = CaCertificate(signer);
    if (DecodeCertificate(ca.data(), Length(ca), &g_ca) != 0) {
        std::fprintf(stderr, "the CA certificate does not decode\n");
        return 1;
    }
    std::printf("%-62s %-29s %9s %9s %10s %10s %6s %9s %9s %6s %5s %9s  %s\n", "shape", "operation", "n",
                "input 4n", "time n", "time 4n", "ratio", "mem n", "mem 4n", "ratio", "x in", "status 4n",
                "verdict");
    std::vector<std::string> findings;
    for (const Shape& shape : AllShapes(signer)) {
        const std::string title = KindName(shape.kind) + ": " + shape.name;
        std::vector<const Operation*> ops;
        for (const Operation& op : kOperations) {
            if (Applies(shape, op) && Selected(options, title + " / " + op.name)) ops.push_back(&op);
        }
        if (ops.empty()) continue;
        // n is shape.units times the scale, rounded, and never below 1: with 100000 units, a scale
        // of 0.001 gives 100, and a scale of 0.000001 rounds to 0 and becomes 1.
        const auto n = static_cast<std::size_t>(std::max(1.0, std::round(static_cast<double>(shape.units) * options.scale)));
        // Warm-up uses the shape's seed size, so it touches the same code paths without the cost
        // of a full input.
        const Bytes warmInput = Input(shape, shape.seedUnits);
        const Bytes small = Input(shape, n);
        const Bytes large = Input(shape, 4 * n);
        for (const Operation* op : ops) {
            // Each trial gets a fresh State held by a shared_ptr, so the prepare and run closures
            // that Measure calls see the same state. Warm-up uses its own State and runs only when
            // its preparation succeeds or there is none.
            auto trial = [&](const Bytes& input) {
                Trial t;
                t.warm = [&] {
                    State w;
                    if (op->prepare == nullptr || op->prepare(warmInput, w) == 0) op->run(warmInput, w);
                };
                auto state = std::make_shared<State>();
                if (op->prepare != nullptr) t.prepare = [&input, op, state] { return op->prepare(input, *state); };
                t.run = [&input, op, state] { return op->run(input, *state); };
                return Measure(t, options.limit);
            };
            const Sample a = trial(small);
            const Sample b = trial(large);
            std::string status = Code(b.status);
            // Marks a status that came from a failed preparation, not from the measured operation.
            if (b.end == Sample::End::kPrepareFailed) status = "prep " + status;
            const std::string verdict = Verdict(*op, a, b, large.size());
            // Ratios and memory figures are printed only when both samples finished; otherwise the
            // columns show "-".
            const bool done = a.end == Sample::End::kDone && b.end == Sample::End::kDone;
            std::printf("%-62s %-29s %9zu %9s %10s %10s %6s %9s %9s %6s %5s %9s  %s\n", title.c_str(), op->name, n,
                        Size(static_cast<double>(large.size())).c_str(), Time(a, options.limit).c_str(),
                        Time(b, options.limit).c_str(), done ? Ratio(a.seconds, b.seconds).c_str() : "-",
                        done ? Size(static_cast<double>(a.memory)).c_str() : "-",
                        done ? Size(static_cast<double>(b.memory)).c_str() : "-",
                        done ? Ratio(static_cast<double>(std::max<std::size_t>(a.memory, 1)), static_cast<double>(b.memory)).c_str() : "-",
                        done ? Ratio(static_cast<double>(large.size()), static_cast<double>(b.memory)).c_str() : "-",
                        status.c_str(), op->growth == Growth::kReference ? "(reference)" : verdict.c_str());
            if (!verdict.empty()) findings.push_back(title + " / " + op->name + ": " + verdict);
        }
    }
    std::printf("\n%zu finding(s)\n", findings.size());
    for (const std::string& f : findings) std::printf("  %s\n", f.c_str());
    CertBasicStructDestructor(&g_ca);
    return 0;
}

}  // namespace
}  // namespace adversarial

int main(int argc, char** argv)
{
    adversarial::Options options;
    // A flag given without its value falls through to the usage message. A value that atof cannot
    // read becomes 0, which the check below then rejects.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc) {
            options.scale = std::atof(argv[++i]);
        } else if (arg == "--limit" && i + 1 < argc) {
            options.limit = std::atof(argv[++i]);
        } else if (arg == "--only" && i + 1 < argc) {
            options.only.emplace_back(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--scale F] [--limit SECONDS] [--only TEXT]...\n", argv[0]);
            return 2;
        }
    }
    if (options.scale <= 0 || options.limit <= 0) {
        std::fprintf(stderr, "--scale and --limit take positive numbers\n");
        return 2;
    }
    return adversarial::Run(options);
}
