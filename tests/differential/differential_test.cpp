// Our library against OpenSSL over every fixture and deterministic mutations
// of them. Where both accept an input, every field both report must agree.
// Where one accepts and the other refuses, the difference must fall into a
// class we chose on purpose, shown by evidence on OpenSSL's side:
//
//   not DER               OpenSSL also reads BER (its re-encoding differs from
//                         the input); we accept DER only
//   algorithm mismatch    outer and TBS signature algorithms differ; OpenSSL
//                         only notices when it verifies
//   time not canonical    a time that is not exactly YYMMDDHHMMSSZ or
//                         YYYYMMDDHHMMSSZ, or not a real date; OpenSSL checks
//                         times only when asked for them
//   serial over 20 bytes  the records hold 20 serial bytes; we refuse rather
//                         than cut
//   name string invalid   a name value that is no valid text of its string
//                         type (bad UTF-8, odd BMPString, NUL, wrong charset);
//                         we turn names into text and refuse what cannot be
//   extension invalid     a known extension whose value does not decode
//   duplicate extension   an extension present twice
//   version out of range
//   does not fit          a DN or the extensions exceed the record's sizes
//   reason out of range   a CRL reason code that names no reason
//   signature unused bits the signature BIT STRING's unused bits are not all
//                         zero: DER forbids it, OpenSSL clears them (unused
//                         bits that are zero decode on both sides)
//   PEM armour            a PEM text OpenSSL's PEM reader does not read and
//                         we do (both sides read PEM otherwise, and agree)
//   name value in hex     a name value whose tag is no string type: we write
//                         it as #hex (RFC 4514), OpenSSL refuses the name
//   BMPString surrogates  we read BMPString as UTF-16, as encoders write it;
//                         OpenSSL refuses a surrogate pair in it
//   CRL issuer unread     OpenSSL refuses a CRL whose issuer is no valid Name;
//                         no CRL operation reports the issuer, so our CRL
//                         decode keeps it as an opaque SEQUENCE
//   CRL outer algorithm unread
//                         likewise for the outer AlgorithmIdentifier: our CRL
//                         decode reads its shape (an OID and at most one
//                         parameters element), its parameters only when it
//                         verifies
//
// Anything else is an unclassified disagreement and fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "library_view.h"
#include "openssl_view.h"
#include "talverin_status.h"

namespace {

using diff::Bytes;
namespace fs = std::filesystem;

const fs::path kFixtures = TALVERIN_FIXTURE_DIR;

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Input {
    std::string name;
    Bytes bytes;
};

std::vector<Input> Fixtures(const std::string& folder, std::initializer_list<const char*> extensions)
{
    std::vector<Input> inputs;
    if (!fs::is_directory(kFixtures / folder)) {
        return inputs;
    }
    for (const auto& entry : fs::directory_iterator(kFixtures / folder)) {
        const std::string ext = entry.path().extension().string();
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) {
            inputs.push_back({folder + "/" + entry.path().filename().string(), ReadFile(entry.path())});
        }
    }
    std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.name < b.name; });
    return inputs;
}

std::vector<Input> CertificateFixtures() { return Fixtures("certs", {".cer", ".pem"}); }
std::vector<Input> CrlFixtures() { return Fixtures("crl", {".crl"}); }

// Every certificate that could have signed a fixture.
std::vector<Input> CaCertificates()
{
    std::vector<Input> cas;
    for (Input& c : CertificateFixtures()) {
        if (c.name.find("/ca") != std::string::npos) {
            cas.push_back(std::move(c));
        }
    }
    for (Input& c : Fixtures("crl", {".cer"})) {
        cas.push_back(std::move(c));
    }
    return cas;
}

// Bit flips, a cut and an inserted byte at every header byte and at evenly
// spread positions through the rest.
std::vector<Input> Mutations(const Input& original)
{
    constexpr std::size_t kSpread = 24;
    const std::size_t size = original.bytes.size();
    std::vector<std::size_t> positions;
    for (std::size_t p = 0; p < std::min<std::size_t>(size, 8); ++p) {
        positions.push_back(p);
    }
    for (std::size_t k = 0; k < kSpread; ++k) {
        positions.push_back(8 + (size > 8 ? (size - 8) * k / kSpread : 0));
    }
    std::vector<Input> variants;
    for (const std::size_t p : positions) {
        if (p >= size) {
            continue;
        }
        const std::string at = original.name + "@" + std::to_string(p);
        for (const std::uint8_t bit : {0x01, 0x80}) {
            Bytes flipped = original.bytes;
            flipped[p] ^= bit;
            variants.push_back({at + " flip " + std::to_string(bit), std::move(flipped)});
        }
        variants.push_back({at + " cut", Bytes(original.bytes.begin(),
                                               original.bytes.begin() + static_cast<std::ptrdiff_t>(p))});
        Bytes inserted = original.bytes;
        inserted.insert(inserted.begin() + static_cast<std::ptrdiff_t>(p), 0x00);
        variants.push_back({at + " insert", std::move(inserted)});
    }
    return variants;
}

bool SameSerial(const Bytes& ours, const Bytes& openssl)
{
    // Ours may drop the sign byte in front of a set high bit.
    return ours == openssl
           || (openssl.size() > 1 && openssl[0] == 0x00 && ours == Bytes(openssl.begin() + 1, openssl.end()));
}

// An ASCII value as a DN text writes it: RFC 4514 escapes.
std::string Escaped(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const bool edge = i == 0 || i + 1 == value.size();
        if (std::string_view(",+\"\\<>;=").find(c) != std::string_view::npos || (c == ' ' && edge)
            || (c == '#' && i == 0)) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The type as our plain DN text names it: OpenSSL's short name, but for two
// older names we keep. A type OpenSSL has no name for is only its value here.
std::string OurTypeName(const std::string& openssl)
{
    return openssl == "emailAddress" ? "E" : openssl == "title" ? "T" : openssl == "?" ? "" : openssl;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Armoured text: a line of it begins "-----BEGIN", after any preamble.
bool IsPem(const Bytes& input)
{
    static const std::string begin = "-----BEGIN";
    for (auto at = input.begin(); (at = std::search(at, input.end(), begin.begin(), begin.end())) != input.end();
         ++at) {
        if (at == input.begin() || at[-1] == '\n') {
            return true;
        }
    }
    return false;
}

std::string Hex(std::int32_t status)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(status));
    return text;
}

// Why our library and OpenSSL disagree on accepting an input, or "" when the
// difference is in no class we chose.
std::string ClassOf(bool oursAccepted, const Bytes& input, const diff::Evidence& e)
{
    if (oursAccepted) {
        return IsPem(input)                  ? "PEM armour"
               : e.issuerUnreadable          ? "CRL issuer unread"
               : e.outerAlgorithmUnreadable  ? "CRL outer algorithm unread"
               : e.nameValueNotString        ? "name value in hex"
               : e.bmpSurrogatePair          ? "BMPString surrogates"
                                             : "";
    }
    const std::pair<bool, const char*> classes[] = {
        {e.notDer, "not DER"},
        {e.algorithmMismatch, "algorithm mismatch"},
        {e.timeNotCanonical, "time not canonical"},
        {e.serialOutOfRange, "serial over 20 bytes"},
        {e.nameStringInvalid, "name string invalid"},
        {e.extensionInvalid, "extension invalid"},
        {e.duplicateExtension, "duplicate extension"},
        {e.badVersion, "version out of range"},
        {e.doesNotFit, "does not fit"},
        {e.reasonOutOfRange, "reason out of range"},
        {e.signatureUnusedBits, "signature unused bits"},
    };
    for (const auto& [found, name] : classes) {
        if (found) {
            return name;
        }
    }
    return "";
}

struct Tally {
    int inputs = 0;
    int bothAccept = 0;
    int bothRefuse = 0;
    std::map<std::string, int> disagreements;
    std::vector<std::string> unclassified;

    void Disagree(const std::string& cls, const std::string& what)
    {
        if (cls.empty()) {
            unclassified.push_back(what);
        } else {
            ++disagreements[cls];
        }
    }
    void Print(const std::string& title) const
    {
        std::cout << title << ": " << inputs << " inputs, both accept " << bothAccept
                  << ", both refuse " << bothRefuse << "\n";
        for (const auto& [cls, count] : disagreements) {
            std::cout << "  disagreement (" << cls << "): " << count << "\n";
        }
        std::cout << "  unclassified: " << unclassified.size() << "\n";
        for (std::size_t i = 0; i < std::min<std::size_t>(unclassified.size(), 200); ++i) {
            std::cout << "    " << unclassified[i] << "\n";
        }
    }
};

// Counts one input; true when both sides accepted it and their fields can be
// compared.
bool BothAccept(const Input& in, bool oursAccepted, std::int32_t ourStatus, bool theirsAccepted,
                const diff::Evidence& evidence, Tally& tally)
{
    ++tally.inputs;
    if (oursAccepted != theirsAccepted) {
        tally.Disagree(ClassOf(oursAccepted, in.bytes, evidence),
                       in.name + (oursAccepted ? ": only we accept" : ": we refuse with " + Hex(ourStatus)));
        return false;
    }
    ++(oursAccepted ? tally.bothAccept : tally.bothRefuse);
    return oursAccepted;
}

// Signature verdicts against every CA where both sides could decode both.
template <typename Ours, typename Theirs>
void CompareVerdicts(const Input& in, const std::vector<Input>& cas, Ours ours, Theirs theirs, Tally& tally)
{
    for (const Input& ca : cas) {
        std::int32_t status = 0;
        const std::optional<bool> ourVerdict = ours(in.bytes, ca.bytes, status);
        const std::optional<bool> theirVerdict = theirs(in.bytes, ca.bytes);
        if (!ourVerdict || !theirVerdict || *ourVerdict == *theirVerdict) {
            continue;
        }
        tally.Disagree(status == TALVERIN_E_UNSUPPORTED_ALGORITHM ? "verdict: algorithm we do not verify" : "",
                       in.name + " against " + ca.name + ": we say " + Hex(status));
    }
}

void CompareCertificate(const Input& in, const std::vector<Input>& cas, Tally& tally)
{
    diff::Evidence evidence;
    const diff::CertView theirs = diff::OpenSslCertificate(in.bytes, evidence);
    const diff::CertView ours = diff::LibraryCertificate(in.bytes);
    if (!BothAccept(in, ours.accepted, ours.status, theirs.accepted, evidence, tally)) {
        return;
    }
    SCOPED_TRACE(in.name);
    EXPECT_TRUE(SameSerial(ours.serial, theirs.serial));
    for (const auto& [entries, text] : {std::pair{&theirs.issuer, &ours.issuerText},
                                        std::pair{&theirs.subject, &ours.subjectText}}) {
        for (const diff::NameEntry& e : *entries) {
            if (e.ascii && !e.value.empty()) {
                const std::string attribute = OurTypeName(e.shortName) + "=" + Escaped(e.value);
                EXPECT_NE(Lower(*text).find(Lower(attribute)), std::string::npos) << attribute << " missing from "
                                                                                  << *text;
            }
        }
    }
    EXPECT_EQ(ours.country, theirs.country);
    EXPECT_EQ(ours.notBefore, theirs.notBefore);
    EXPECT_EQ(ours.notAfter, theirs.notAfter);
    EXPECT_EQ(ours.directoryAttributes, theirs.directoryAttributes);
    EXPECT_EQ(ours.directoryAttributesCritical, theirs.directoryAttributesCritical);

    CompareVerdicts(in, cas, diff::LibraryVerifiesCertificate, diff::OpenSslVerifiesCertificate, tally);
}

void CompareCrl(const Input& in, const std::vector<Input>& cas, Tally& tally)
{
    diff::Evidence evidence;
    const diff::CrlView theirs = diff::OpenSslCrl(in.bytes, evidence);
    const diff::CrlView ours = diff::LibraryCrl(in.bytes);
    if (!BothAccept(in, ours.accepted, ours.status, theirs.accepted, evidence, tally)) {
        return;
    }
    SCOPED_TRACE(in.name);
    ASSERT_EQ(ours.entries.size(), theirs.entries.size());
    for (std::size_t i = 0; i < ours.entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i + 1));
        EXPECT_TRUE(SameSerial(ours.entries[i].serial, theirs.entries[i].serial));
        EXPECT_EQ(ours.entries[i].reason, theirs.entries[i].reason);
        EXPECT_EQ(ours.entries[i].date.rfind(theirs.entries[i].date, 0), 0u)
            << ours.entries[i].date << " vs " << theirs.entries[i].date;
    }
    CompareVerdicts(in, cas, diff::LibraryVerifiesCrl, diff::OpenSslVerifiesCrl, tally);
}

TEST(Differential, FixturesAgreeWithOpenSsl)
{
    const std::vector<Input> cas = CaCertificates();
    Tally certificates;
    for (const Input& in : CertificateFixtures()) {
        CompareCertificate(in, cas, certificates);
    }
    Tally crls;
    for (const Input& in : CrlFixtures()) {
        CompareCrl(in, cas, crls);
    }
    certificates.Print("certificate fixtures");
    crls.Print("CRL fixtures");
    EXPECT_GT(crls.bothAccept, 0);
    EXPECT_TRUE(certificates.unclassified.empty());
    EXPECT_TRUE(crls.unclassified.empty());
}

// Signatures the other fixtures do not reach: both sides decode each input and
// give the same verdict, and ours comes with the code it should.
TEST(Differential, DsaAndUnusedBitSignaturesAgree)
{
    struct Case {
        const char* input;
        const char* ca;
        bool isCrl;
        std::int32_t ourStatus;
    };
    const Case cases[] = {
        {"certs/leaf_dsa.cer", "certs/ca_dsa.cer", false, TALVERIN_OK},
        {"certs/ca_dsa.cer", "certs/ca_dsa.cer", false, TALVERIN_OK},
        {"crl/dsa_signed.crl", "certs/ca_dsa.cer", true, TALVERIN_OK},
        {"certs/signature_unused_bit.cer", "certs/ca_ec.cer", false, TALVERIN_E_BAD_SIGNATURE},
        {"crl/signature_unused_bit.crl", "crl/ca.cer", true, TALVERIN_E_BAD_SIGNATURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Bytes input = ReadFile(kFixtures / c.input);
        const Bytes ca = ReadFile(kFixtures / c.ca);
        ASSERT_FALSE(input.empty());
        diff::Evidence evidence;
        std::int32_t status = 0;
        std::optional<bool> ours;
        std::optional<bool> theirs;
        if (c.isCrl) {
            EXPECT_TRUE(diff::LibraryCrl(input).accepted);
            EXPECT_TRUE(diff::OpenSslCrl(input, evidence).accepted);
            ours = diff::LibraryVerifiesCrl(input, ca, status);
            theirs = diff::OpenSslVerifiesCrl(input, ca);
        } else {
            EXPECT_TRUE(diff::LibraryCertificate(input).accepted);
            EXPECT_TRUE(diff::OpenSslCertificate(input, evidence).accepted);
            ours = diff::LibraryVerifiesCertificate(input, ca, status);
            theirs = diff::OpenSslVerifiesCertificate(input, ca);
        }
        ASSERT_TRUE(ours && theirs);
        EXPECT_EQ(*ours, *theirs);
        EXPECT_EQ(status, c.ourStatus) << Hex(status);
    }
}

TEST(Differential, MutatedFixturesAgreeOrDifferForAChosenReason)
{
    constexpr std::size_t kLargest = 4096;
    const std::vector<Input> cas = CaCertificates();
    Tally certificates;
    for (const Input& original : CertificateFixtures()) {
        if (original.bytes.size() <= kLargest && !IsPem(original.bytes)) {
            for (const Input& in : Mutations(original)) {
                CompareCertificate(in, cas, certificates);
            }
        }
    }
    Tally crls;
    for (const Input& original : CrlFixtures()) {
        if (original.bytes.size() <= kLargest && !IsPem(original.bytes)) {
            for (const Input& in : Mutations(original)) {
                CompareCrl(in, cas, crls);
            }
        }
    }
    certificates.Print("mutated certificates");
    crls.Print("mutated CRLs");
    EXPECT_TRUE(certificates.unclassified.empty());
    EXPECT_TRUE(crls.unclassified.empty());
}

}  // namespace
