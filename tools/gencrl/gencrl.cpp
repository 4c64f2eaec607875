// gencrl: generated CAs and CRLs for tests and benchmarks.
//
//   gencrl fixtures DIR     the small committed fixtures, each with a .expect
//   gencrl bench DIR N      ca.cer, full.crl with N entries, delta.crl
//   gencrl bench-minimal DIR N   the same with entries of a one-byte serial and no extension
//
// Signed with RSA-2048 / SHA-256. Entry serials are 16 random bytes, half of
// them with the high bit set so that DER adds a 00 sign byte.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "der_writer.h"
#include "time_text.h"

using namespace der;
using namespace gencrl;

namespace {

// The thisUpdate of every CRL; all entry dates and the CA validity are counted from it.
constexpr std::int64_t kThisUpdate = 1767225600;  // 2026-01-01 00:00:00 UTC
constexpr std::int64_t kWeek = 7 * 86400;

// Prints the reason and ends the process with status 1.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "gencrl: %s\n", what.c_str());
    std::exit(1);
}

void write_file(const std::string& path, const void* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // Both the fwrite count and the fclose result are checked, so a short write or a failed flush
    // is fatal.
    if (f == nullptr || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) die("cannot write " + path);
}

void write_file(const std::string& path, const Bytes& data) { write_file(path, data.data(), data.size()); }
void write_file(const std::string& path, const std::string& text) { write_file(path, text.data(), text.size()); }

// ---- the CAs ---------------------------------------------------------------

struct Ca {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    Bytes name;  // the subject Name, DER
    Bytes ski;   // subject key identifier
};

// With a null *p, i2d allocates the buffer itself; it is copied into Bytes and then released with
// OPENSSL_free.
Bytes der_of_name(X509_NAME* name) {
    unsigned char* p = nullptr;
    const int n = i2d_X509_NAME(name, &p);
    if (n <= 0) die("i2d_X509_NAME");
    Bytes out(p, p + n);
    OPENSSL_free(p);
    return out;
}

Ca make_ca(const char* common_name) {
    Ca ca;
    ca.key = EVP_RSA_gen(2048);
    if (ca.key == nullptr) die("RSA key generation");
    X509* x = X509_new();
    // X.509 versions count from zero, so 2 makes a v3 certificate, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 0x1001);
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("TW"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Talverin Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    X509_set_subject_name(x, name);
    // Self-signed: the issuer is the subject.
    X509_set_issuer_name(x, name);
    // Valid from a year before kThisUpdate to ten years after, so every date the CRLs carry lies
    // inside.
    ASN1_TIME_set(X509_getm_notBefore(x), kThisUpdate - 365 * 86400);
    ASN1_TIME_set(X509_getm_notAfter(x), kThisUpdate + 10 * 365 * 86400LL);
    X509_set_pubkey(x, ca.key);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Subject and issuer are both x, so the "hash" key identifier is computed from x's own key;
    // this must come after X509_set_pubkey.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    const char* exts[][2] = {{"basicConstraints", "critical,CA:TRUE"},
                             {"keyUsage", "critical,keyCertSign,cRLSign"},
                             {"subjectKeyIdentifier", "hash"}};
    for (auto& e : exts) {
        X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, e[0], e[1]);
        if (ext == nullptr) die("CA extension");
        // X509_add_ext stores its own copy, so the built extension is freed right after.
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes after all extensions, since the signature covers them.
    if (X509_sign(x, ca.key, EVP_sha256()) == 0) die("X509_sign");
    ca.cert = x;
    // The subject is kept in DER so that each CRL writes its issuer byte for byte as the
    // certificate has it.
    ca.name = der_of_name(name);
    X509_NAME_free(name);
    const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x);
    // The key identifier the library put into the certificate; authority_key_id repeats it in the
    // CRLs.
    ca.ski.assign(ski->data, ski->data + ski->length);
    return ca;
}

Bytes cert_der(const Ca& ca) {
    unsigned char* p = nullptr;
    const int n = i2d_X509(ca.cert, &p);
    Bytes out(p, p + n);
    OPENSSL_free(p);
    return out;
}

// ---- CRL building ----------------------------------------------------------

const Bytes kSha256WithRsa = Seq({Oid("1.2.840.113549.1.1.11"), Bytes{0x05, 0x00}});
// 05 00 is the NULL parameters field these RSA algorithm identifiers carry.
const Bytes kSha384WithRsa = Seq({Oid("1.2.840.113549.1.1.12"), Bytes{0x05, 0x00}});

struct CrlSpec {
    bool v2 = true;
    Bytes tbs_algorithm = kSha256WithRsa;
    Bytes outer_algorithm = kSha256WithRsa;
    // By default thisUpdate is kThisUpdate and nextUpdate a week later, both as UTCTime; an empty
    // optional leaves nextUpdate out.
    Bytes this_update = UtcTime(utc_time_text(kThisUpdate));
    std::optional<Bytes> next_update = UtcTime(utc_time_text(kThisUpdate + kWeek));
    // A pointer, so that a bench list of millions of entries is not copied; it must stay alive
    // until emit_crl returns.
    const Bytes* revoked = nullptr;  // content of revokedCertificates; nullptr: absent
    Bytes extensions;                // content of the Extensions SEQUENCE; empty: absent
};

// Signs and assembles the CRL; the revoked list is streamed, never copied.
void emit_crl(const CrlSpec& crl, const Ca& signer, Bytes& head, Bytes& tail, Bytes* whole) {
    Bytes fields;
    // Only v2 writes the version INTEGER, value 1; v1 leaves the field out.
    if (crl.v2) fields = SmallInteger(1);
    fields = Cat({fields, crl.tbs_algorithm, signer.name, crl.this_update});
    if (crl.next_update) fields = Cat({fields, *crl.next_update});
    Bytes revoked_header;
    if (crl.revoked != nullptr) {
        revoked_header.push_back(0x30);
        // The SEQUENCE header is made from the size alone; the content itself is never copied
        // here.
        AppendLength(revoked_header, crl.revoked->size());
    }
    Bytes exts;
    // The CRL extensions go inside an explicit [0] and a SEQUENCE.
    if (!crl.extensions.empty()) exts = Tlv(0xA0, Tlv(0x30, crl.extensions));
    // The TBS length is the sum of exactly the pieces hashed below and written into head and tail,
    // so the two stay in step.
    const std::size_t tbs_len = fields.size() + revoked_header.size() +
                                (crl.revoked ? crl.revoked->size() : 0) + exts.size();
    Bytes tbs_header{0x30};
    AppendLength(tbs_header, tbs_len);

    EVP_MD_CTX* md = EVP_MD_CTX_new();
    // The digest is SHA-256 whatever tbs_algorithm and outer_algorithm say; those fields only
    // change the bytes written.
    if (EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, signer.key) != 1) die("sign init");
    // The TBS goes to the signer in pieces, in the same order as in the output.
    EVP_DigestSignUpdate(md, tbs_header.data(), tbs_header.size());
    EVP_DigestSignUpdate(md, fields.data(), fields.size());
    EVP_DigestSignUpdate(md, revoked_header.data(), revoked_header.size());
    if (crl.revoked) EVP_DigestSignUpdate(md, crl.revoked->data(), crl.revoked->size());
    EVP_DigestSignUpdate(md, exts.data(), exts.size());
    std::size_t sig_len = 0;
    // A first call with a null buffer yields the largest signature size.
    EVP_DigestSignFinal(md, nullptr, &sig_len);
    // The leading 0 is the BIT STRING's unused-bits count, and the signature follows it.
    Bytes sig(sig_len + 1, 0);
    if (EVP_DigestSignFinal(md, sig.data() + 1, &sig_len) != 1) die("sign");
    // Shrinks to the length the signature actually has.
    sig.resize(sig_len + 1);
    EVP_MD_CTX_free(md);

    // Everything after the revoked list: extensions, outer algorithm and the signature BIT STRING.
    tail = Cat({exts, crl.outer_algorithm, Tlv(0x03, sig)});
    const std::size_t outer_len = tbs_header.size() + tbs_len + crl.outer_algorithm.size() + Tlv(0x03, sig).size();
    head = {0x30};
    AppendLength(head, outer_len);
    // head stops right before the revoked content, so head, the list and tail written in turn form
    // the whole CRL.
    head = Cat({head, tbs_header, fields, revoked_header});
    // Joining the whole CRL is optional; the bench streams the three parts instead.
    if (whole != nullptr) *whole = Cat({head, crl.revoked ? *crl.revoked : Bytes{}, tail});
}

Bytes build_crl(const CrlSpec& crl, const Ca& signer) {
    Bytes head, tail, whole;
    emit_crl(crl, signer, head, tail, &whole);
    return whole;
}

// The reason goes as an ENUMERATED in a non-critical extension.
Bytes reason_extension(int reason) { return Extension("2.5.29.21", Enumerated(static_cast<unsigned>(reason))); }

Bytes crl_number(unsigned n) { return Extension("2.5.29.20", SmallInteger(n)); }

Bytes authority_key_id(const Ca& ca) { return Extension("2.5.29.35", Seq({Tlv(0x80, ca.ski)})); }

// ---- fixture entries, with what the listing must show for them -------------

struct Entry {
    // Written as INTEGER content exactly as given, so negative and over-long serials can be
    // tested.
    Bytes serial;  // INTEGER content
    std::int64_t date;
    // Selects GeneralizedTime rather than UTCTime for the revocation date.
    bool generalized = false;
    int reason = -1;  // -1: no reasonCode extension
    // Appended after the reason extension, inside the same SEQUENCE.
    Bytes more_extensions;
    Bytes raw;  // when set, the entry bytes as written (malformed cases)
};

// Uppercase, two digits per byte.
std::string hex(const Bytes& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

Bytes from_hex(const std::string& h) {
    Bytes b;
    // Reads pairs of digits; a trailing odd digit is dropped.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<std::uint8_t>(std::strtoul(h.substr(i, 2).c_str(), nullptr, 16)));
    return b;
}

// Gives the form YYYY-MM-DD HH:MM:SS UTC, taken from the GeneralizedTime text.
std::string listing_date(std::int64_t t) {
    const std::string g = generalized_time_text(t);
    return g.substr(0, 4) + "-" + g.substr(4, 2) + "-" + g.substr(6, 2) + " " + g.substr(8, 2) + ":" +
           g.substr(10, 2) + ":" + g.substr(12, 2) + " UTC";
}

Bytes encode_entry(const Entry& e) {
    // Malformed entries are written exactly as given.
    if (!e.raw.empty()) return e.raw;
    const Bytes time = e.generalized ? GeneralizedTime(generalized_time_text(e.date)) : UtcTime(utc_time_text(e.date));
    Bytes exts = e.reason >= 0 ? reason_extension(e.reason) : Bytes{};
    exts = Cat({exts, e.more_extensions});
    // With no extension the crlEntryExtensions field is left out rather than written empty.
    if (exts.empty()) return Seq({Integer(e.serial), time});
    return Seq({Integer(e.serial), time, Tlv(0x30, exts)});
}

struct Fixture {
    std::string name;
    std::string description;
    CrlSpec crl;
    std::vector<Entry> entries;
    bool has_revoked = true;
    std::string signer = "ca";
    std::string decode = "ok";
    // verify-with-ca carries this verdict; verify_other is the one against the other CA.
    std::string verify = "ok";  // verdict against ca.cer
    std::string verify_other = "fail";
    int listing_fails_at = 0;  // entry number at which the listing fails
};

// f is a copy, so pointing its spec at the local revoked list changes nothing for the caller; the
// pointer is used only while build_crl runs.
void write_fixture(const std::string& dir, Fixture f, const Ca& ca, const Ca& other, Bytes* out = nullptr) {
    Bytes revoked;
    for (const Entry& e : f.entries) {
        const Bytes enc = encode_entry(e);
        revoked.insert(revoked.end(), enc.begin(), enc.end());
    }
    // Without the field the CRL has no revokedCertificates; with it but no entries, the SEQUENCE
    // is empty (30 00).
    if (f.has_revoked) f.crl.revoked = &revoked;
    const Bytes der = build_crl(f.crl, f.signer == "ca" ? ca : other);
    write_file(dir + "/" + f.name + ".crl", der);
    if (out != nullptr) *out = der;

    std::string expect = "# " + f.description + "\n";
    expect += "decode " + f.decode + "\n";
    expect += "verify-with-ca " + f.verify + "\n";
    expect += "verify-with-other-ca " + f.verify_other + "\n";
    if (f.listing_fails_at != 0) expect += "listing-fails-at " + std::to_string(f.listing_fails_at) + "\n";
    // Entries are listed only for CRLs that decode.
    if (f.decode == "ok") {
        expect += "entries " + std::to_string(f.entries.size()) + "\n";
        for (const Entry& e : f.entries) {
            Bytes shown = e.serial;
            // A 21-byte serial starting with 00 is a 20-byte one with a sign byte and is shown
            // without it; anything longer than 20 bytes is expected to fail, such as the 22 bytes
            // of long_serial.
            if (shown.size() == 21 && shown[0] == 0) shown.erase(shown.begin());
            if (shown.size() > 20) {
                expect += "entry fail serial-too-long\n";
                continue;
            }
            // A reason of -1 is printed as -1, marking an entry without a reasonCode.
            expect += "entry " + hex(shown) + " " + std::to_string(e.reason) + " " + listing_date(e.date) + "\n";
        }
    }
    write_file(dir + "/" + f.name + ".expect", expect);
}

// NAME.expect for a variant of another fixture with the same entries.
void derive_expectation(const std::string& dir, const std::string& from, const std::string& to,
                        const std::string& description, const std::string& verify) {
    std::string expect = "# " + description + "\n";
    FILE* in = std::fopen((dir + "/" + from + ".expect").c_str(), "rb");
    if (in == nullptr) die("cannot read " + from + ".expect");
    char line[512];
    while (std::fgets(line, sizeof line, in) != nullptr) {
        const std::string l = line;
        // The source's description line is dropped and only verify-with-ca is rewritten, so the
        // decode and entry lines carry over unchanged.
        if (l[0] == '#') continue;
        // rfind at position 0 is a prefix test.
        expect += l.rfind("verify-with-ca ", 0) == 0 ? "verify-with-ca " + verify + "\n" : l;
    }
    std::fclose(in);
    write_file(dir + "/" + to + ".expect", expect);
}

// Deterministic generator so reruns give the same serials.
struct SplitMix {
    std::uint64_t s;
    // A given seed always yields the same sequence, so reruns write the same files.
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

// 16 random bytes as a minimal positive INTEGER content (17 with a sign byte).
Bytes random_serial(SplitMix& rng, bool high_bit) {
    Bytes s(16);
    const std::uint64_t a = rng.next(), b = rng.next();
    // The bytes follow the machine's byte order.
    std::memcpy(s.data(), &a, 8);
    std::memcpy(s.data() + 8, &b, 8);
    // A set high bit forces the 17-byte form with a sign byte; otherwise the top bit is cleared
    // and the low bit set, so the first byte is 01 to 7F and never 00, which keeps the INTEGER
    // minimal.
    s[0] = high_bit ? static_cast<std::uint8_t>(s[0] | 0x80) : static_cast<std::uint8_t>((s[0] & 0x7F) | 0x01);
    if (high_bit) s.insert(s.begin(), 0);
    return s;
}

// Nine reasons, picked by an index mod 9.
const int kReasons[] = {0, 1, 2, 3, 4, 5, 6, 9, 10};

void make_fixtures(const std::string& dir) {
    const Ca ca = make_ca("Talverin Test CA");
    // A second CA, so that each fixture also has a verdict against a key that did not sign it.
    const Ca other = make_ca("Talverin Other CA");
    write_file(dir + "/ca.cer", cert_der(ca));
    write_file(dir + "/other_ca.cer", cert_der(other));

    // Fixed serials reused across fixtures, so that the complete and delta CRLs list the same
    // certificates.
    const Bytes known = from_hex("01135D50E5060733BC9BE3ED7EDA5EE3");
    const Bytes signed_serial = from_hex("00C0FFEE00112233445566778899AABBCC");
    const Bytes released = from_hex("2A2A2A2A2A2A2A2A2A2A2A2A2A2A2A2A");
    const std::int64_t t = kThisUpdate - 30 * 86400;
    // A critical extension of nested context-tagged values, so the complete CRL carries one
    // critical CRL extension.
    const Bytes idp = Extension("2.5.29.28", Seq({Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Bytes{'h', 't', 't', 'p', ':', '/', '/', 'c', '/', 'c'})))}), true);
    const Bytes invalidity = Extension("2.5.29.24", GeneralizedTime(generalized_time_text(t - 86400)));
    const Bytes cert_issuer = Extension("2.5.29.29", Seq({Tlv(0xA4, ca.name)}), true);

    // f's CRL extensions and fields carry through the next fixtures; each one changes only what it
    // names.
    Fixture f;
    f.crl.extensions = Cat({crl_number(1), authority_key_id(ca)});
    f.name = "empty_absent";
    f.description = "v2 CRL without the revokedCertificates field";
    f.has_revoked = false;
    write_fixture(dir, f, ca, other);

    f.name = "empty_sequence";
    f.description = "v2 CRL with an empty revokedCertificates SEQUENCE";
    f.has_revoked = true;
    write_fixture(dir, f, ca, other);

    f.name = "one_entry";
    f.description = "one entry, keyCompromise";
    f.entries = {{known, t, false, 1, {}, {}}};
    write_fixture(dir, f, ca, other);

    // The complete CRL of the query fixtures: the known serial is on hold here.
    Fixture complete;
    complete.name = "complete";
    complete.description = "complete CRL, number 100: known serial on certificateHold, a sign-byte serial, mixed reasons and dates";
    complete.crl.extensions = Cat({crl_number(100), authority_key_id(ca), idp});
    complete.entries = {{known, t, false, 6, {}, {}},
                        {signed_serial, t + 60, false, 4, {}, {}},
                        {released, t + 120, false, 6, {}, {}},
                        {from_hex("02"), kThisUpdate - 5 * 86400 - 3600, false, -1, {}, {}},
                        {from_hex("0100"), t, true, 0, invalidity, {}},
                        {from_hex("0101"), t + 1, false, 5, cert_issuer, {}}};
    SplitMix rng{100};
    // Odd i gets a sign-byte serial, every fourth entry has no reason, and the dates step back an
    // hour each.
    for (int i = 0; i < 24; ++i)
        complete.entries.push_back({random_serial(rng, i % 2 == 1), t - i * 3600, false, i % 4 == 3 ? -1 : kReasons[i % 9], {}, {}});
    Bytes complete_der;
    // The complete CRL's bytes are kept for the derived bad_signature, truncated and PEM fixtures.
    write_fixture(dir, complete, ca, other, &complete_der);

    Fixture delta;
    delta.name = "delta";
    delta.description = "delta CRL, number 101 on base 100: known serial now keyCompromise, hold released (removeFromCRL)";
    // A critical extension that points back to CRL number 100, marking this as a delta on it.
    delta.crl.extensions = Cat({crl_number(101), Extension("2.5.29.27", SmallInteger(100), true), authority_key_id(ca)});
    delta.entries = {{known, t + 86400, false, 1, {}, {}},
                     {released, t + 86400, false, 8, {}, {}},
                     {from_hex("7FEDCBA987654321"), t + 86400, true, 3, {}, {}}};
    write_fixture(dir, delta, ca, other);

    Fixture v1;
    v1.name = "v1";
    v1.description = "v1 CRL: no version, no extensions anywhere";
    // v1 writes no version and gives no entry a reason.
    v1.crl.v2 = false;
    v1.entries = {{from_hex("05"), t, false, -1, {}, {}}, {from_hex("0080"), t + 5, false, -1, {}, {}},
                  {known, t + 10, false, -1, {}, {}}};
    write_fixture(dir, v1, ca, other);

    Fixture serials;
    serials.name = "serials";
    serials.description = "serial shapes: one byte, sign byte, negative, 20 bytes, 21 bytes with sign byte";
    serials.crl.extensions = crl_number(7);
    serials.entries = {{from_hex("02"), t, false, 1, {}, {}},
                       {from_hex("0080"), t, false, 1, {}, {}},
                       {from_hex("FF7A"), t, false, 2, {}, {}},
                       {from_hex("7F0102030405060708090A0B0C0D0E0F10111213"), t, false, 3, {}, {}},
                       {from_hex("0080000000000000000000000000000000000001"), t, false, 4, {}, {}},
                       {from_hex("00FF0102030405060708090A0B0C0D0E0F10111213"), t, false, -1, {}, {}}};
    write_fixture(dir, serials, ca, other);

    // A copy of serials, so it keeps crl_number(7).
    Fixture long_serial = serials;
    long_serial.name = "long_serial";
    long_serial.description = "a 22-byte serial: decodes, but its listing entry fails rather than truncate";
    long_serial.entries = {{from_hex("02"), t, false, 1, {}, {}},
                           {from_hex("01000102030405060708090A0B0C0D0E0F1011121314"), t, false, 1, {}, {}},
                           {from_hex("03"), t, false, 1, {}, {}}};
    write_fixture(dir, long_serial, ca, other);

    Fixture dates = serials;
    dates.name = "dates";
    dates.description = "revocation dates: UTCTime 1999 and 2049, GeneralizedTime 2050 and 2024, a 5th of the month";
    dates.entries = {{from_hex("11"), 946684799, false, 1, {}, {}},      // 1999-12-31 23:59:59
                     {from_hex("12"), 2524607999, false, 1, {}, {}},     // 2049-12-31 23:59:59
                     {from_hex("13"), 2524608000, true, 1, {}, {}},      // 2050-01-01 00:00:00
                     {from_hex("14"), 1709627400, true, 1, {}, {}},      // 2024-03-05 08:30:00
                     {from_hex("15"), 1709627400, false, -1, {}, {}}};
    write_fixture(dir, dates, ca, other);

    Fixture many;
    many.name = "many";
    many.description = "1000 random entries, most with a reason";
    many.crl.extensions = Cat({crl_number(9), authority_key_id(ca)});
    SplitMix rng2{9};
    // rng2 also draws the high bit and the reason, so its draws interleave with those of
    // random_serial.
    for (int i = 0; i < 1000; ++i)
        many.entries.push_back({random_serial(rng2, rng2.next() & 1), t - i * 97, false,
                                i % 7 == 0 ? -1 : kReasons[rng2.next() % 9], {}, {}});
    write_fixture(dir, many, ca, other);

    // Copied from f, so it lists one_entry's entry.
    Fixture other_signed = f;
    other_signed.name = "other_signed";
    other_signed.description = "one entry, signed by the other CA";
    other_signed.signer = "other";
    other_signed.verify = "fail";
    other_signed.verify_other = "ok";
    write_fixture(dir, other_signed, ca, other);

    Fixture mismatch = complete;
    mismatch.name = "algorithm_mismatch";
    mismatch.description = "outer signatureAlgorithm sha384WithRSAEncryption, TBS says sha256WithRSAEncryption";
    // Only the outer algorithm changes; the TBS and its SHA-256 signature stay as they were.
    mismatch.crl.outer_algorithm = kSha384WithRsa;
    mismatch.verify = "fail";
    write_fixture(dir, mismatch, ca, other);

    Fixture overrun = f;
    overrun.name = "entry_overrun";
    overrun.description = "the second entry's revocationDate runs past the end of its SEQUENCE";
    Bytes bad = Seq({Integer(from_hex("03")), UtcTime(utc_time_text(t))});
    // bad[1] is the SEQUENCE's short-form length, 0x12 for 18 bytes; minus 2, the SEQUENCE ends
    // inside the UTCTime, whose length then runs past it.
    bad[1] = static_cast<std::uint8_t>(bad[1] - 2);
    overrun.entries.push_back({from_hex("03"), t, false, -1, {}, bad});
    overrun.decode = "fail";
    overrun.listing_fails_at = 2;
    overrun.verify = "fail";
    write_fixture(dir, overrun, ca, other);

    // Two CRLs of one length whose entries lie at different offsets, for the
    // listing's cursor: a new text at the old address must not be read with
    // the old positions.
    Fixture stale_a = f;
    stale_a.name = "same_length_a";
    stale_a.description = "same length as same_length_b, entries of other sizes in another order";
    stale_a.entries = {{from_hex("01"), t, false, 1, {}, {}}, {known, t, false, 2, {}, {}},
                       {from_hex("03"), t, false, 3, {}, {}}, {signed_serial, t, false, 4, {}, {}}};
    write_fixture(dir, stale_a, ca, other);
    Fixture stale_b = stale_a;
    stale_b.name = "same_length_b";
    stale_b.description = "same length as same_length_a";
    stale_b.entries = {{known, t, false, 5, {}, {}}, {from_hex("01"), t, false, 9, {}, {}},
                       {signed_serial, t, false, 3, {}, {}}, {from_hex("03"), t, false, 0, {}, {}}};
    write_fixture(dir, stale_b, ca, other);

    Bytes bad_sig = complete_der;
    // The signature is last, so flipping one bit five bytes from the end changes a signature byte
    // and nothing else.
    bad_sig[bad_sig.size() - 5] ^= 0x01;
    write_file(dir + "/bad_signature.crl", bad_sig);
    derive_expectation(dir, "complete", "bad_signature", "the complete CRL with one signature bit flipped", "fail");

    // Writes only the first two thirds of the bytes, so the outer length claims more than the file
    // has.
    write_file(dir + "/truncated.crl", complete_der.data(), complete_der.size() * 2 / 3);
    write_file(dir + "/truncated.expect",
               "# the first two thirds of the complete CRL\ndecode fail\nverify-with-ca fail\nverify-with-other-ca fail\n"
               "listing-fails-at 1\n");

    // The same complete CRL, PEM-armoured.
    std::string pem = "-----BEGIN X509 CRL-----\n";
    // Base64 needs 4 characters per 3 bytes, rounded up, plus one for the NUL that EVP_EncodeBlock
    // writes.
    std::vector<unsigned char> b64(4 * ((complete_der.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(b64.data(), complete_der.data(), static_cast<int>(complete_der.size()));
    // PEM lines of 64 characters, the last one shorter.
    for (int i = 0; i < n; i += 64) pem.append(reinterpret_cast<const char*>(b64.data()) + i, std::min(64, n - i)).append("\n");
    pem += "-----END X509 CRL-----\n";
    write_file(dir + "/complete_pem.crl", pem);
    derive_expectation(dir, "complete", "complete_pem", "the complete CRL, PEM-armoured", "ok");
}

// The bench pair: N random entries in the complete CRL, N / 100 in the delta.
// minimal: the smallest entries a CRL can list (a one-byte serial and the
// date, no extension), so that the most entries fit in a given size.
void make_bench(const std::string& dir, std::size_t count, bool minimal) {
    const Ca ca = make_ca("Talverin Bench CA");
    write_file(dir + "/ca.cer", cert_der(ca));
    // Seeded with the count, so a given N always gives the same entries.
    SplitMix rng{count};
    Bytes revoked;
    // About 50 bytes per entry, so the list seldom reallocates.
    revoked.reserve(count * 50);
    Bytes reason_ext[11];
    // Each slot holds an entry's whole extensions SEQUENCE with one reason extension, built once
    // rather than per entry.
    for (int r = 0; r <= 10; ++r) reason_ext[r] = Tlv(0x30, reason_extension(r));
    char date[13];
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t r = rng.next();
        const bool high = (r & 1) != 0;
        // serial[0] stays 0 as the sign byte: a high serial takes all 17 bytes, any other the 16
        // from serial + 1.
        std::uint8_t serial[17] = {0};
        const std::uint64_t a = rng.next(), b = rng.next();
        std::memcpy(serial + 1, &a, 8);
        std::memcpy(serial + 9, &b, 8);
        serial[1] = high ? static_cast<std::uint8_t>(serial[1] | 0x80) : static_cast<std::uint8_t>((serial[1] & 0x7F) | 1);
        const std::uint8_t* s = high ? serial : serial + 1;
        std::size_t s_len = high ? 17 : 16;
        if (minimal) {
            // Minimal serials are one byte from 1 to 127, always positive without a sign byte.
            serial[16] = static_cast<std::uint8_t>(1 + i % 127);
            s = serial + 16;
            s_len = 1;
        }
        // A date up to three years before thisUpdate, taken from bits of r.
        format_utc_time(kThisUpdate - static_cast<std::int64_t>((r >> 8) % (3 * 365 * 86400ULL)), date);
        // One entry in eight, on average, goes without a reason.
        const bool with_reason = !minimal && (r >> 40) % 8 != 0;
        const Bytes& ext = reason_ext[kReasons[(r >> 48) % 9]];
        // Content length: the serial TLV (2 + s_len), the UTCTime TLV (2 + 13 = 15) and the
        // extensions, if any.
        const std::size_t len = 2 + s_len + 15 + (with_reason ? ext.size() : 0);
        revoked.push_back(0x30);
        AppendLength(revoked, len);
        AppendTlv(revoked, 0x02, s, s_len);
        AppendTlv(revoked, 0x17, reinterpret_cast<const std::uint8_t*>(date), 13);
        if (with_reason) revoked.insert(revoked.end(), ext.begin(), ext.end());
    }
    CrlSpec crl;
    crl.revoked = &revoked;
    crl.extensions = Cat({crl_number(1000), authority_key_id(ca)});
    Bytes head, tail;
    // No whole CRL is joined: head, the list and tail go to the file in turn.
    emit_crl(crl, ca, head, tail, nullptr);
    FILE* out = std::fopen((dir + "/full.crl").c_str(), "wb");
    if (out == nullptr) die("cannot write full.crl");
    std::fwrite(head.data(), 1, head.size(), out);
    std::fwrite(revoked.data(), 1, revoked.size(), out);
    std::fwrite(tail.data(), 1, tail.size(), out);
    if (std::fclose(out) != 0) die("cannot write full.crl");

    // The delta repeats every 100th serial of the complete CRL, some as removeFromCRL.
    Bytes delta_revoked;
    std::size_t pos = 0, index = 0;
    while (pos < revoked.size()) {
        // Reads each entry's header, short or long form, to find where its content starts and how
        // long it is.
        std::size_t header = 2, len = revoked[pos + 1];
        if (len & 0x80) {
            header += len & 0x7F;
            len = 0;
            for (std::size_t k = 0; k < (revoked[pos + 1] & 0x7Fu); ++k) len = len << 8 | revoked[pos + 2 + k];
        }
        // Every hundredth entry, starting with the first.
        if (index++ % 100 == 0) {
            const std::uint8_t* e = revoked.data() + pos + header;
            // The serial length is read as one short-form byte; the copy takes the serial TLV and
            // the 15-byte UTCTime and drops any reason.
            const std::size_t serial_len = 2 + e[1];
            // index has already been incremented here; where it is a multiple of 3 the entry gets
            // reason 8, otherwise 1.
            const Bytes& ext = reason_ext[index % 3 == 0 ? 8 : 1];
            delta_revoked.push_back(0x30);
            AppendLength(delta_revoked, serial_len + 15 + ext.size());
            delta_revoked.insert(delta_revoked.end(), e, e + serial_len + 15);
            delta_revoked.insert(delta_revoked.end(), ext.begin(), ext.end());
        }
        pos += header + len;
    }
    CrlSpec delta;
    delta.revoked = &delta_revoked;
    delta.extensions = Cat({crl_number(1001), Extension("2.5.29.27", SmallInteger(1000), true), authority_key_id(ca)});
    write_file(dir + "/delta.crl", build_crl(delta, ca));
}

}  // namespace

int main(int argc, char** argv) {
    // mode stays empty with fewer than two arguments; each mode then checks its exact count.
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "fixtures" && argc == 3) {
        make_fixtures(argv[2]);
        return 0;
    }
    if ((mode == "bench" || mode == "bench-minimal") && argc == 4) {
        // strtoull gives 0 for a count that is not a number, and the bench then has no entries.
        make_bench(argv[2], std::strtoull(argv[3], nullptr, 10), mode == "bench-minimal");
        return 0;
    }
    // Ends with status 2, apart from die's 1.
    std::fprintf(stderr, "usage: gencrl fixtures DIR | gencrl bench[-minimal] DIR ENTRIES\n");
    return 2;
}
