// The CRL operations of the library against OpenSSL, in one run, on CRLs
// made by gencrl. Prints one table per size with the ratio to OpenSSL.
//
//   crl_bench [DATA_DIR] [ENTRIES ...]    default: 10000 100000 1000000
//
// The CRLs are generated into DATA_DIR/ENTRIES/ (default: crl-bench-data
// in the working directory) when missing, and never committed.
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ORQTalverin5_Parsingva.h"

namespace {

using Buffer = std::vector<std::uint8_t>;

// CPU time of this thread for the operations that run on the calling thread
// alone: the machine is shared, and wall time would mostly measure the other
// loads. Decoding hashes the signed part on a second thread, so it is timed
// in wall time as well, and its goal is set in wall time.
double thread_seconds() {
    // The thread CPU clock counts only the time this thread ran, not time spent waiting for the
    // CPU.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The monotonic clock does not jump when the system time is set.
double wall_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wall_seconds_of(const std::function<void()>& f) {
    const double start = wall_seconds();
    f();
    return wall_seconds() - start;
}

double seconds_of(const std::function<void()>& f) {
    const double start = thread_seconds();
    f();
    return thread_seconds() - start;
}

// Median of `runs` timings.
double median_seconds(int runs, const std::function<void()>& f) {
    // With 3 runs the sorted index 3/2 = 1 is the middle one; with an even count the upper of the
    // two middle values is taken.
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) t.push_back(seconds_of(f));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// On Linux ru_maxrss is in kilobytes and is a peak, so it never falls: a difference shows growth
// only when the new work rises above the earlier peak.
long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Resident bytes now (large tables are mapped, so the heap alone does not
// show them).
std::size_t resident_bytes() {
    // The second field of statm is the resident page count; a file that cannot be read or parsed
    // gives 0.
    FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%lu %lu", &size, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    // Pages are counted as 4096 bytes, e.g. 2500 resident pages give 10240000 bytes.
    return resident * 4096;
}

Buffer read_file(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    std::fseek(f, 0, SEEK_END);
    Buffer b(static_cast<std::size_t>(std::ftell(f)));
    std::rewind(f);
    // A short read ends the program with status 1.
    if (std::fread(b.data(), 1, b.size(), f) != b.size()) std::exit(1);
    std::fclose(f);
    return b;
}

bool exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// The TBSCertList element of a DER CRL: the bytes the signature covers.
std::pair<std::size_t, std::size_t> tbs_range(const Buffer& der) {
    // Returns (header size, content length) of the element at `at`: a length byte below 0x80 is
    // the length itself, otherwise its low 7 bits count the big-endian length bytes that follow,
    // e.g. 30 82 01 2C gives (4, 300).
    auto header = [&der](std::size_t at) {
        const std::uint8_t first = der[at + 1];
        std::size_t len = first, size = 2;
        if (first & 0x80) {
            len = 0;
            for (std::size_t i = 0; i < (first & 0x7Fu); ++i) len = len << 8 | der[at + 2 + i];
            size += first & 0x7Fu;
        }
        return std::make_pair(size, len);
    };
    // The TBSCertList is the first element of the outer SEQUENCE, so it starts right after the
    // outer header.
    const std::size_t at = header(0).first;
    const auto [size, len] = header(at);
    // The range covers the TBS header and its content, which are the bytes the signature is
    // computed over.
    return {at, size + len};
}

struct Row {
    const char* what;
    double ours;
    double theirs;
    const char* unit;
    const char* goal;
};

// A row whose OpenSSL time is 0 has no counterpart and prints blanks there; the speed-up is theirs
// / ours, so 2.00x means the library took half the time.
void print_rows(const std::vector<Row>& rows) {
    std::printf("  %-44s %14s %14s %10s  %s\n", "operation", "library", "OpenSSL", "speed-up", "goal");
    for (const Row& r : rows) {
        if (r.theirs > 0)
            std::printf("  %-44s %11.3f %-2s %11.3f %-2s %9.2fx  %s\n", r.what, r.ours, r.unit, r.theirs, r.unit,
                        r.theirs / r.ours, r.goal);
        else
            std::printf("  %-44s %11.3f %-2s %14s %10s  %s\n", r.what, r.ours, r.unit, "", "", r.goal);
    }
}

// Seconds of the whole GetCRLRecord walk, by entry count.
std::vector<std::pair<unsigned long, double>> g_walks;

// For one entry count: generates the CRL if needed, times the library first and OpenSSL after it
// on the same bytes, then prints the table.
void bench_size(const std::string& data_dir, unsigned long entries) {
    const std::string dir = data_dir + "/" + std::to_string(entries);
    // gencrl runs only when full.crl is absent; the paths are wrapped in single quotes for the
    // shell, and a failed command ends the program with status 1.
    if (!exists(dir + "/full.crl")) {
        const std::string cmd = "mkdir -p '" + dir + "' && '" TALVERIN_GENCRL "' bench '" + dir + "' " +
                                std::to_string(entries);
        if (std::system(cmd.c_str()) != 0) std::exit(1);
    }
    const int runs = 3;
    const Buffer ca_der = read_file(dir + "/ca.cer");
    const unsigned char* cp = ca_der.data();
    X509* ca = d2i_X509(nullptr, &cp, static_cast<long>(ca_der.size()));
    CertBasicStruct ca_cert;
    // The CA is decoded with the library for VerifyCRLSignature; the OpenSSL copy above serves
    // X509_CRL_verify.
    if (DecodeCertificate(ca_der.data(), static_cast<std::int32_t>(ca_der.size()), &ca_cert) != TALVERIN_OK) std::exit(1);

    Buffer text = read_file(dir + "/full.crl");
    const auto length = static_cast<std::int32_t>(text.size());
    std::printf("\n%lu entries, %.1f MB\n", entries, static_cast<double>(text.size()) / 1e6);

    // ---- the library, first, so its peak memory is not hidden by OpenSSL's
    const long rss_before = peak_rss_kb();
    // Resident size now, to measure what the decoded CRL keeps after decoding ends.
    const std::size_t resident_before = resident_bytes();
    CRLBasicStruct crl;
    CRLInfoStruct info;
    double t_decode_cpu = 0;
    // Wall time includes the second thread that hashes the signed part beside the parse; the inner
    // CPU time covers the calling thread alone.
    double t_decode = wall_seconds_of([&] {
        t_decode_cpu = seconds_of([&] {
            if (DecodeCRL(text.data(), length, &crl) != TALVERIN_OK) std::exit(2);
        });
    });
    double t_info = wall_seconds_of([&] {
        if (GetCRLInfo(&crl, &info) != TALVERIN_OK) std::exit(2);
    });
    // Kilobytes to megabytes of peak growth; 0 when decoding stayed below a peak reached earlier
    // in the process.
    const double peak_mb = static_cast<double>(peak_rss_kb() - rss_before) / 1024.0;
    // Taken after GetCRLInfo while `crl` is still held, so it shows what the decoded CRL and its
    // info keep resident.
    const double held_mb = static_cast<double>(resident_bytes() - resident_before) / 1048576.0;
    // The later decodes go into separate structs, and each figure keeps the minimum of all runs;
    // `crl` from the first run stays alive for the lookups below.
    for (int i = 1; i < runs; ++i) {  // later runs for the median
        CRLBasicStruct again;
        CRLInfoStruct again_info;
        double c = 0;
        const double d = wall_seconds_of([&] { c = seconds_of([&] { (void)DecodeCRL(text.data(), length, &again); }); });
        const double g = wall_seconds_of([&] { (void)GetCRLInfo(&again, &again_info); });
        t_decode = std::min(t_decode, d);
        t_decode_cpu = std::min(t_decode_cpu, c);
        t_info = std::min(t_info, g);
        CRLBasicStructDestructor(&again);
    }

    // The listing walk; it also collects serials to look up.
    std::vector<CRLSearchStruct> present;
    CRLRecordStruct record;
    // Declared outside the lambda so the count of the last run is still readable after it.
    std::int32_t n = 1;
    const double t_walk = median_seconds(runs, [&] {
        present.clear();
        // Records are numbered from 1 and the walk stops at the first status other than OK, so n -
        // 1 is the number of records read.
        for (n = 1; GetCRLRecord(text.data(), length, n, &record) == TALVERIN_OK; ++n) {
            // Every 97th serial is kept as a known present one, e.g. 10000 entries give 103
            // serials.
            if (n % 97 == 0) {
                CRLSearchStruct s{};
                std::memcpy(s.serialNumber, record.serialNumber, 20);
                s.serialNumberLength = record.serialNumberLength;
                present.push_back(s);
            }
        }
    });
    // A walk that did not read every entry ends the program with status 3.
    if (static_cast<unsigned long>(n - 1) != entries) std::exit(3);
    g_walks.emplace_back(entries, t_walk);

    CRLSearchStruct absent{};
    // The 16 bytes of 0x5A serve as the absent serial; SearchCRL below must find it not revoked,
    // or the program ends with status 4.
    std::memset(absent.serialNumber, 0x5A, 16);
    absent.serialNumberLength = 16;
    // Odd i looks up a present serial and even i the absent one, so hits and misses are timed half
    // each.
    const std::size_t lookups = 1000000;
    int found = 0;
    const double t_fast = median_seconds(3, [&] {
        for (std::size_t i = 0; i < lookups; ++i) {
            CRLSearchStruct& s = (i & 1) ? present[i % present.size()] : absent;
            FastSearchCRL(&s, &info);
            // Summing the statuses gives the calls a used result.
            found += s.certStatus != 0;
        }
    }) / static_cast<double>(lookups);
    // Option 2 with a serial that is not listed scans every entry without stopping early.
    const double t_full = median_seconds(5, [&] { SearchCRL(&absent, &crl, 2); });
    if (absent.certStatus != 0) std::exit(4);
    const double t_verify = median_seconds(runs, [&] {
        if (VerifyCRLSignature(&crl, &ca_cert) != TALVERIN_OK) std::exit(5);
    });
    // Timed once, since the destructor frees `crl` for good.
    const double t_free = seconds_of([&] { CRLBasicStructDestructor(&crl); });

    // ---- OpenSSL
    const auto [tbs_at, tbs_len] = tbs_range(text);
    // The SHA-256 of the signed part is the least a signature check can take; the summary line
    // prints the verify time relative to it.
    const double t_sha = median_seconds(runs, [&] {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int md_len = 0;
        EVP_Digest(text.data() + tbs_at, tbs_len, md, &md_len, EVP_sha256(), nullptr);
    });
    // The OpenSSL peak is measured after the library's, so its growth counts only above the peak
    // the library reached.
    const long ossl_rss_before = peak_rss_kb();
    X509_CRL* x = nullptr;
    const double t_d2i = wall_seconds_of([&] {
        const unsigned char* p = text.data();
        x = d2i_X509_CRL(nullptr, &p, length);
        if (x == nullptr) std::exit(6);
    });
    const double ossl_peak_mb = static_cast<double>(peak_rss_kb() - ossl_rss_before) / 1024.0;
    STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(x);
    // The same 16 absent bytes as an OpenSSL integer, for the scan and the lookups.
    ASN1_INTEGER* absent_int = ASN1_INTEGER_new();
    ASN1_STRING_set(absent_int, absent.serialNumber, 16);
    // A linear scan over every revoked serial; a match ends the program with status 7.
    const double t_scan_ossl = median_seconds(5, [&] {
        for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i)
            if (ASN1_INTEGER_cmp(X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(revoked, i)), absent_int) == 0)
                std::exit(7);
    });
    // Reads for each entry what a GetCRLRecord record holds: serial up to 32 bytes, revocation
    // date and reason extension, which is decoded and freed each time.
    const double t_walk_ossl = median_seconds(runs, [&] {
        for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i) {
            X509_REVOKED* r = sk_X509_REVOKED_value(revoked, i);
            unsigned char serial[32];
            const ASN1_INTEGER* s = X509_REVOKED_get0_serialNumber(r);
            std::memcpy(serial, ASN1_STRING_get0_data(s), static_cast<std::size_t>(std::min(ASN1_STRING_length(s), 32)));
            std::tm tm{};
            ASN1_TIME_to_tm(X509_REVOKED_get0_revocationDate(r), &tm);
            ASN1_ENUMERATED* reason = static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(r, NID_crl_reason, nullptr, nullptr));
            if (reason != nullptr) ASN1_ENUMERATED_free(reason);
        }
    });
    X509_REVOKED* hit = nullptr;
    // The first lookup sorts the revoked list, so it is timed once in wall time and added to the
    // decode in the first row.
    const double t_sort = wall_seconds_of([&] { X509_CRL_get0_by_serial(x, &hit, absent_int); });
    ASN1_INTEGER* present_int = ASN1_INTEGER_new();
    std::vector<ASN1_INTEGER*> present_ints;
    for (const CRLSearchStruct& s : present) {
        const std::uint8_t* p = s.serialNumber;
        std::size_t len = static_cast<std::size_t>(s.serialNumberLength);
        while (len > 1 && *p == 0) ++p, --len;
        ASN1_INTEGER* a = ASN1_INTEGER_new();
        ASN1_STRING_set(a, p, static_cast<int>(len));
        present_ints.push_back(a);
    }
    // Same alternation of present and absent serials as the FastSearchCRL loop.
    const double t_fast_ossl = median_seconds(3, [&] {
        for (std::size_t i = 0; i < lookups; ++i)
            X509_CRL_get0_by_serial(x, &hit, (i & 1) ? present_ints[i % present_ints.size()] : absent_int);
    }) / static_cast<double>(lookups);
    const double t_verify_ossl = median_seconds(runs, [&] {
        if (X509_CRL_verify(x, X509_get0_pubkey(ca)) != 1) std::exit(8);
    });
    const double t_free_ossl = seconds_of([&] { X509_CRL_free(x); });
    for (ASN1_INTEGER* a : present_ints) ASN1_INTEGER_free(a);
    ASN1_INTEGER_free(present_int);
    ASN1_INTEGER_free(absent_int);
    (void)found;

    const double ms = 1e3, us = 1e6;
    print_rows({
        {"DecodeCRL + GetCRLInfo / d2i + first lookup", (t_decode + t_info) * ms, (t_d2i + t_sort) * ms, "ms",
         ">= 25x, wall"},
        {"  DecodeCRL / d2i_X509_CRL", t_decode * ms, t_d2i * ms, "ms", "wall"},
        {"  DecodeCRL, CPU of the calling thread", t_decode_cpu * ms, 0, "ms", ""},
        {"  GetCRLInfo / first get0_by_serial (sort)", t_info * ms, t_sort * ms, "ms", ""},
        {"peak memory of decoding (RSS growth)", peak_mb, ossl_peak_mb, "MB", "<= half the file"},
        {"memory held by the decoded CRL", held_mb, 0, "MB", ""},
        {"FastSearchCRL / get0_by_serial, per lookup", t_fast * us, t_fast_ossl * us, "us", "< 1 us"},
        {"SearchCRL option 2 / linear scan", t_full * ms, t_scan_ossl * ms, "ms", ">= 2x"},
        {"VerifyCRLSignature / X509_CRL_verify", t_verify * ms, t_verify_ossl * ms, "ms", ""},
        {"  SHA-256 of the signed part", t_sha * ms, 0, "ms", ""},
        {"GetCRLRecord walk / walk of parsed CRL", t_walk * ms, t_walk_ossl * ms, "ms", ">= 2x"},
        {"  GetCRLRecord per entry", t_walk / static_cast<double>(entries) * 1e9, 0, "ns", "flat across sizes"},
        {"CRLBasicStructDestructor / X509_CRL_free", t_free * ms, t_free_ossl * ms, "ms", "< 50 ms"},
    });
    // Peak over file size, e.g. a 20 MB peak for a 50 MB file gives about 0.42.
    std::printf("  file %.1f MB; peak memory / file %.2f (goal <= 0.5); verify / SHA-256 %.2f (goal <= 1.2)\n",
                static_cast<double>(text.size()) / 1e6, peak_mb * 1048576.0 / static_cast<double>(text.size()),
                t_verify / t_sha);
    CertBasicStructDestructor(&ca_cert);
    X509_free(ca);
}

// A CRL of one valid entry followed by `items` 5-byte SEQUENCE { INTEGER }
// items: DecodeCRL refuses it. Measured in a child process, so that the
// peak resident size is that of this decode alone.
void bench_refused(std::size_t items) {
    // The parent only waits for the child; the child builds and decodes the CRL, prints, and
    // leaves through _exit, so the rest of main runs in the parent alone.
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return;
    }
    // One entry, SEQUENCE of 0x21 = 33 bytes: a 16-byte INTEGER of 0x41 (18 bytes with header) and
    // a 15-byte UTCTime.
    Buffer entry = {0x30, 0x21, 0x02, 0x10};
    entry.insert(entry.end(), 16, 0x41);
    for (char c : std::string("\x17\x0D" "261201000000Z")) entry.push_back(static_cast<std::uint8_t>(c));
    // Builds a DER tag and length: lengths from 0x80 up take the long form with the minimal
    // big-endian length bytes, e.g. 300 gives 82 01 2C.
    auto header = [](std::uint8_t tag, std::size_t length) {
        Buffer h = {tag};
        if (length < 0x80) {
            h.push_back(static_cast<std::uint8_t>(length));
            return h;
        }
        Buffer digits;
        for (std::size_t v = length; v != 0; v >>= 8) digits.insert(digits.begin(), static_cast<std::uint8_t>(v));
        h.push_back(static_cast<std::uint8_t>(0x80 | digits.size()));
        h.insert(h.end(), digits.begin(), digits.end());
        return h;
    };
    // sha256WithRSAEncryption, so that the signed part is hashed beside the
    // entry parse until the refusal stops it.
    Buffer head = {0x02, 0x01, 0x01, 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B, 0x05, 0x00,
                   0x30, 0x0C, 0x31, 0x0A, 0x30, 0x08, 0x06, 0x03, 0x55, 0x04, 0x03, 0x0C, 0x01, 'T'};
    // thisUpdate follows the issuer name in the signed part.
    for (char c : std::string("\x17\x0D" "261212000000Z")) head.push_back(static_cast<std::uint8_t>(c));
    // The tail is the signatureAlgorithm and a 2-byte BIT STRING as the signature.
    const Buffer tail = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B, 0x05, 0x00,
                         0x03, 0x02, 0x00, 0x11};
    // 35 bytes of the one valid entry plus 5 per filler item, e.g. 1000 items give 5035.
    const std::size_t list_length = entry.size() + items * 5;
    const Buffer list_header = header(0x30, list_length);
    const std::size_t tbs_length = head.size() + list_header.size() + list_length;
    const Buffer tbs_header = header(0x30, tbs_length);
    // The outer SEQUENCE wraps the TBS header, the TBS content and the tail.
    const Buffer outer = header(0x30, tbs_header.size() + tbs_length + tail.size());
    Buffer text;
    text.reserve(outer.size() + tbs_header.size() + tbs_length + tail.size());
    for (const Buffer* part : std::initializer_list<const Buffer*>{&outer, &tbs_header, &head, &list_header, &entry}) text.insert(text.end(), part->begin(), part->end());
    // 30 03 02 01 07: a SEQUENCE holding only INTEGER 7, with no revocation date.
    for (std::size_t i = 0; i < items; ++i) text.insert(text.end(), {0x30, 0x03, 0x02, 0x01, 0x07});
    text.insert(text.end(), tail.begin(), tail.end());
    const long before = peak_rss_kb();
    CRLBasicStruct crl;
    const double start = wall_seconds();
    const std::int32_t st = DecodeCRL(text.data(), static_cast<std::int32_t>(text.size()), &crl);
    const double t = wall_seconds() - start;
    // Kilobytes to bytes.
    const double peak = static_cast<double>(peak_rss_kb() - before) * 1024.0;
    std::printf("\nrefused CRL, one entry and %zu 5-byte items, %.1f MB: status 0x%08X in %.1f ms, peak memory "
                "growth %.1f MB (%.2f of the input; goal <= 1.5)\n",
                items, static_cast<double>(text.size()) / 1e6, static_cast<unsigned>(st), t * 1e3, peak / 1e6,
                peak / static_cast<double>(text.size()));
    // _exit does not flush stdio buffers, so the report is flushed first.
    std::fflush(stdout);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    // With no arguments the data goes to crl-bench-data and the sizes are 10000, 100000 and
    // 1000000.
    const std::string data_dir = argc > 1 ? argv[1] : "crl-bench-data";
    std::vector<unsigned long> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty()) sizes = {10000, 100000, 1000000};
    // The refused-CRL run happens first, with the item count given in CRL_BENCH_REFUSED.
    if (std::getenv("CRL_BENCH_REFUSED") != nullptr) bench_refused(std::strtoul(std::getenv("CRL_BENCH_REFUSED"), nullptr, 10));
    for (unsigned long n : sizes) bench_size(data_dir, n);
    // Linearity of the listing walk: time grows with the entry count.
    for (std::size_t i = 1; i < g_walks.size(); ++i)
        std::printf("\nwalk of %lu entries / walk of %lu: %.2f (entries x%.2f)", g_walks[i].first, g_walks[i - 1].first,
                    g_walks[i].second / g_walks[i - 1].second,
                    static_cast<double>(g_walks[i].first) / static_cast<double>(g_walks[i - 1].first));
    // Ends the last line of the walk ratios.
    std::printf("\n");
    return 0;
}
