// Hostile input shapes, each built at any size from a number of units
// (extensions, arc bytes, characters, RDNs, CRL entries ...). The cost
// benchmark runs every operation on each shape at n and 4n units; the seed
// writer puts small ones into the fuzz corpora and large ones into the seeds
// of the long fuzz runs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "der_builder.h"

namespace adversarial {

using Bytes = der::Bytes;

// What the bytes are, and so which operations take them and which fuzz
// target's corpus they seed.
enum class Kind {
    kCertificate,  // DecodeCertificate input: DER or PEM
    kCrl,          // DecodeCRL / GetCRLRecord input: DER or PEM
    kExtensions,   // GetExtension input: an Extensions SEQUENCE
    kAttributes,   // GetSubjectDirectoryAttributes input
    kOid,          // ExtractOIDFromDerCode input: one OBJECT IDENTIFIER
    kDnText,       // GetRDNFromDN input: a DN text
};

// The fuzz corpus folders (fuzz/corpus/<name>) that take this kind.
std::vector<std::string> FuzzTargets(Kind kind);

struct Shape {
    std::string name;
    Kind kind;
    std::size_t units;       // n in the benchmark
    std::size_t seedUnits;   // a corpus file of a few kilobytes at most
    std::string unit;        // what one unit is, for the report
    std::function<Bytes(std::size_t units)> make;
    // The operations that run on it, by name; empty: every operation of its kind.
    std::vector<std::string> operations;
};

// Every shape. Certificates and CRLs are signed by `signer`.
std::vector<Shape> AllShapes(const der::Signer& signer);

// A self-signed CA certificate of the signer, for the signature checks.
Bytes CaCertificate(const der::Signer& signer);

// File name of a shape in a corpus folder: "adv_" and the name in lower case,
// each run of characters other than letters and digits as one '_'.
std::string CorpusFileName(const Shape& shape);

}  // namespace adversarial
