// AlgorithmIdentifier and SubjectPublicKeyInfo: the two shapes that name an
// algorithm, read once for certificates, CRLs and signatures alike.
#ifndef TALVERIN_X509_ALGORITHM_H
#define TALVERIN_X509_ALGORITHM_H

#include "der/reader.h"

namespace talverin {

struct AlgorithmIdentifier {
    Bytes whole;       // the whole element
    Bytes oid;         // algorithm, OBJECT IDENTIFIER content
    Bytes parameters;  // the whole parameters element; empty when absent
};

// AlgorithmIdentifier ::= SEQUENCE {
//     algorithm   OBJECT IDENTIFIER,
//     parameters  ANY DEFINED BY algorithm OPTIONAL }
[[nodiscard]] Status read_algorithm(der::Reader& reader, AlgorithmIdentifier& out);
// `whole` must be exactly one AlgorithmIdentifier.
[[nodiscard]] Status parse_algorithm(Bytes whole, AlgorithmIdentifier& out);

struct PublicKeyInfo {
    Bytes whole;
    AlgorithmIdentifier algorithm;
    der::BitString key;
};

// SubjectPublicKeyInfo ::= SEQUENCE {
//     algorithm         AlgorithmIdentifier,
//     subjectPublicKey  BIT STRING }
[[nodiscard]] Status read_public_key_info(der::Reader& reader, PublicKeyInfo& out);
[[nodiscard]] Status parse_public_key_info(Bytes whole, PublicKeyInfo& out);

}  // namespace talverin

#endif
