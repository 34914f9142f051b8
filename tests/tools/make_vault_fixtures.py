#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Vault files made by an independent EAX implementation (PyCryptodome).

  make_vault_fixtures.py [generate]       rewrite tests/fixtures/vault/
  make_vault_fixtures.py verify VAULT PLAIN KEYNAME TYPE PASSWORD
                                          check a vault file made elsewhere
  make_vault_fixtures.py live VAULT_TOOL  encrypt and decrypt random data with
                                          the program's own code and check both
                                          directions against this implementation

Layout of a vault file: 17-byte key-name field (UTF-8, cut to 16 bytes,
zero-filled), 16-byte EAX tag, 16-byte nonce, then the AES-256/EAX
ciphertext.  The associated data is the 49-byte header with a zero tag.
"""
import base64
import hashlib
import os
import subprocess
import sys
import tempfile

from Cryptodome.Cipher import AES

HEADER = 49
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "fixtures", "vault")


def cipher_key(key_type, password):
    if key_type == 0:
        # The digest covers as many UTF-8 bytes as the password has characters.
        return hashlib.sha256(password.encode("utf-8")[:len(password)]).digest()
    raw = base64.b64decode(password.encode("utf-8"), validate=True)
    if len(raw) != 32:
        raise ValueError("generated key text is not 32 bytes")
    return raw


def name_field(key_name):
    return key_name.encode("utf-8")[:16].ljust(17, b"\0")


def encrypt(plain, key_name, key_type, password, nonce):
    aad = name_field(key_name) + bytes(16) + nonce
    c = AES.new(cipher_key(key_type, password), AES.MODE_EAX, nonce=nonce, mac_len=16)
    c.update(aad)
    ct, tag = c.encrypt_and_digest(plain)
    return name_field(key_name) + tag + nonce + ct


def decrypt(vault, key_type, password):
    """Returns (stored key name bytes, plaintext); raises ValueError on a bad tag."""
    if len(vault) < HEADER:
        raise ValueError("shorter than the header")
    field, tag, nonce = vault[:17], vault[17:33], vault[33:49]
    c = AES.new(cipher_key(key_type, password), AES.MODE_EAX, nonce=nonce, mac_len=16)
    c.update(field + bytes(16) + nonce)
    plain = c.decrypt_and_verify(vault[HEADER:], tag)
    return field.split(b"\0", 1)[0], plain


def pattern(n, seed):
    out = bytearray()
    block = hashlib.sha256(seed.encode()).digest()
    while len(out) < n:
        block = hashlib.sha256(block).digest()
        out += block
    return bytes(out[:n])


# file name, key name, key type, password or key text, plaintext
GENERATED_TEXT = base64.b64encode(pattern(32, "generated key")).decode()
CASES = [
    ("notes.txt", "Work", 0, "correct horse", b"Meet at 10"),
    ("empty.txt", "Work", 0, "correct horse", b""),
    ("generated.bin", "Backup", 1, GENERATED_TEXT, pattern(3000, "generated.bin")),
    # 8 characters, 10 bytes: only the first 8 bytes are hashed.
    ("umlaut.txt", "Family", 0, "p\u00e4ssw\u00f6rd", b"non-ASCII password\n"),
    ("sixteen.txt", "ABCDEFGHIJKLMNOP", 0, "sixteen", pattern(1024, "sixteen")),
    ("quarterly.xls", "Quarterly Reports Q3", 0, "q3 figures", pattern(2049, "quarterly")),
    ("schluessel.txt", "Schl\u00fcssel", 0, "geheim", b"two-byte key name"),
]


def generate():
    os.makedirs(os.path.join(FIXTURES, "plain"), exist_ok=True)
    os.makedirs(os.path.join(FIXTURES, "enc"), exist_ok=True)
    lines = ["# file\tkey name\ttype\tpassword or key text\tnonce (hex)"]
    for name, key_name, key_type, password, plain in CASES:
        nonce = hashlib.sha256(("nonce " + name).encode()).digest()[:16]
        vault = encrypt(plain, key_name, key_type, password, nonce)
        assert len(vault) == HEADER + len(plain)
        with open(os.path.join(FIXTURES, "plain", name), "wb") as f:
            f.write(plain)
        with open(os.path.join(FIXTURES, "enc", name), "wb") as f:
            f.write(vault)
        lines.append("\t".join([name, key_name, str(key_type), password, nonce.hex()]))
    with open(os.path.join(FIXTURES, "manifest.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def verify(vault_path, plain_path, key_name, key_type, password):
    with open(vault_path, "rb") as f:
        vault = f.read()
    with open(plain_path, "rb") as f:
        expected = f.read()
    if len(vault) != HEADER + len(expected):
        print("wrong length %d for %d bytes of plaintext" % (len(vault), len(expected)))
        return False
    if vault[:17] != name_field(key_name):
        print("key-name field %r" % vault[:17])
        return False
    try:
        _, plain = decrypt(vault, key_type, password)
    except ValueError as e:
        print("not authentic: %s" % e)
        return False
    if plain != expected:
        print("plaintext differs")
        return False
    return True


def live(tool):
    """Round trips through the program's own code with random nonces."""
    ok = True
    key_text = base64.b64encode(os.urandom(32)).decode()
    keys = [("Quarterly Reports Q3", 0, "pa\u00dfwort \u20ac"), ("Gen", 1, key_text)]
    with tempfile.TemporaryDirectory() as tmp:
        for size in (0, 1, 1023, 1024, 5000, 2 * 1024000 + 17):
            for key_name, key_type, password in keys:
                plain = os.urandom(size)
                src = os.path.join(tmp, "src")
                with open(src, "wb") as f:
                    f.write(plain)
                # Program encrypts (random nonce), this implementation decrypts.
                vaults = []
                for i in range(2):
                    out = os.path.join(tmp, "vault%d" % i)
                    subprocess.run([tool, "encrypt", src, out, key_name, str(key_type), password], check=True)
                    if not verify(out, src, key_name, key_type, password):
                        print("FAIL program -> pycryptodome, size %d key %s" % (size, key_name))
                        ok = False
                    with open(out, "rb") as f:
                        vaults.append(f.read())
                if vaults[0][33:49] == vaults[1][33:49]:
                    print("FAIL two encryptions share a nonce")
                    ok = False
                # This implementation encrypts, the program decrypts.
                ours = os.path.join(tmp, "ours")
                with open(ours, "wb") as f:
                    f.write(encrypt(plain, key_name, key_type, password, os.urandom(16)))
                back = os.path.join(tmp, "back")
                subprocess.run([tool, "decrypt", ours, back, key_name, str(key_type), password], check=True)
                with open(back, "rb") as f:
                    if f.read() != plain:
                        print("FAIL pycryptodome -> program, size %d key %s" % (size, key_name))
                        ok = False
    return ok


def main(argv):
    if len(argv) <= 1 or argv[1] == "generate":
        generate()
        return 0
    if argv[1] == "verify" and len(argv) == 7:
        return 0 if verify(argv[2], argv[3], argv[4], int(argv[5]), argv[6]) else 1
    if argv[1] == "live" and len(argv) == 3:
        return 0 if live(argv[2]) else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
