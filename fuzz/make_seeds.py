#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/: small hand-built DER
pieces for the targets that take raw bytes, and the smallest certificate and
CRL fixtures for the decoding targets. Run from the repository root.
The adv_* files beside them are hostile shapes written by adversarial_seeds
(bench/adversarial), the same shapes the cost benchmark measures."""
import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
FIXTURES = ROOT / "tests" / "fixtures"


def tlv(tag, content):
    n = len(content)
    if n < 0x80:
        head = bytes([n])
    else:
        raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([0x80 | len(raw)]) + raw
    return bytes([tag]) + head + content


def oid(text):
    arcs = [int(a) for a in text.split(".")]
    out = bytearray()
    for arc in [arcs[0] * 40 + arcs[1]] + arcs[2:]:
        chunk = [arc & 0x7F]
        arc >>= 7
        while arc:
            chunk.insert(0, 0x80 | (arc & 0x7F))
            arc >>= 7
        out += bytes(chunk)
    return tlv(0x06, bytes(out))


def seq(*items):
    return tlv(0x30, b"".join(items))


def attribute(leaf, value):
    return seq(oid("2.16.886.1.100.2." + str(leaf)), tlv(0x31, value))


def directory_attributes(kind, *more):
    return seq(attribute(1, oid(kind)), *more)


PERSON = directory_attributes("2.16.886.1.100.3.1.1", attribute(51, tlv(0x13, b"1234")))
AGENCY = directory_attributes("2.16.886.1.100.3.2.1.1", attribute(2, tlv(0x13, b"primary")),
                              attribute(102, oid("2.16.886.1.101.2.1")))
COMPANY = directory_attributes("2.16.886.1.100.3.2.2.1.1",
                               attribute(2, tlv(0x13, b"secondary")),
                               attribute(101, tlv(0x13, b"12345678")))


def extension(name, value, critical=False):
    flag = tlv(0x01, b"\xff") if critical else b""
    return seq(oid(name), flag, tlv(0x04, value))


EXTENSIONS = seq(extension("2.5.29.19", seq(), True), extension("2.5.29.9", PERSON))

SEEDS = {
    "oid": {
        "subject_directory_attributes": oid("2.5.29.9"),
        "natural_person": oid("2.16.886.1.100.3.1.1"),
        "sha256_rsa": oid("1.2.840.113549.1.1.11"),
        "large_arc": oid("2.999.4294967296"),
    },
    "rdn": {
        "plain": b"C=TW, O=Test Org, CN=Test Person",
        "ldap": b"CN=Test Person,O=Test Org,C=TW",
        "country_only": b"C=TW",
    },
    "subject_directory_attributes": {
        "person": PERSON,
        "agency": AGENCY,
        "company": COMPANY,
    },
    "extension": {
        "sequence": EXTENSIONS,
        "explicit_tag": tlv(0xA3, EXTENSIONS),
        "agency": seq(extension("2.5.29.9", AGENCY, True)),
    },
}

# The decoding targets start from a few real files that between them show
# every shape the fixtures cover; files not (yet) there are passed over.
CERT_SEEDS = ["person.cer", "company.cer", "gov_agency.cer", "server.cer", "leaf_ec.cer",
              "serial20.cer", "no_sda.cer", "ca_rsa.cer"]
CRL_SEEDS = ["one_entry.crl", "serials.crl", "dates.crl", "delta.crl", "complete.crl",
             "empty_sequence.crl", "empty_absent.crl", "v1.crl"]
FIXTURE_SEEDS = {
    "cert": ("certs", CERT_SEEDS),
    "crl": ("crl", CRL_SEEDS),
    "crl_record": ("crl", CRL_SEEDS),
}


def main():
    for target, seeds in SEEDS.items():
        folder = CORPUS / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / name).write_bytes(data)
    for target, (sub, names) in FIXTURE_SEEDS.items():
        folder = CORPUS / target
        folder.mkdir(parents=True, exist_ok=True)
        for name in names:
            if (FIXTURES / sub / name).exists():
                shutil.copyfile(FIXTURES / sub / name, folder / name)


if __name__ == "__main__":
    main()
