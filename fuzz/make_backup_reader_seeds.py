#!/usr/bin/env python3
"""Writes the seeds of backup_reader_fuzzer into fuzz/corpus/backup_reader_fuzzer:
a small plain organization database, the same as a backup file without and
with a password, and a backup of schema version 2. The password envelope is
keyed as the fuzzer keys it (SHA-256 of password and salt), so the fuzzer can
open it. Needs Python's sqlite3 and the `cryptography` package."""

import gzip
import hashlib
import os
import sqlite3
import tempfile
import zlib

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "backup_reader_fuzzer")
PASSWORD = "пароль"


def database(user_version: int) -> bytes:
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "org.sqlite")
        db = sqlite3.connect(path)
        db.executescript(f"""
            PRAGMA page_size = 512;
            CREATE TABLE organization_metas (id INTEGER PRIMARY KEY, name TEXT NOT NULL,
                organization_seed BLOB NOT NULL, created_at INTEGER NOT NULL);
            INSERT INTO organization_metas VALUES (1, 'Студия', zeroblob(32), 1700000000);
            CREATE TABLE students (id TEXT PRIMARY KEY, first_name TEXT NOT NULL, is_deleted INTEGER NOT NULL);
            CREATE INDEX students_name ON students (first_name);
            INSERT INTO students VALUES ('s1', 'Анна', 0), ('s2', 'Борис', 1);
            PRAGMA user_version = {user_version};
        """)
        db.commit()
        db.close()
        with open(path, "rb") as f:
            return f.read()


def gzip6(data: bytes) -> bytes:
    c = zlib.compressobj(6, zlib.DEFLATED, 31, 8)
    return c.compress(data) + c.flush()


def envelope(payload: bytes) -> bytes:
    salt = bytes(range(16))
    nonce = bytes(range(100, 112))
    key = hashlib.sha256(PASSWORD.encode() + salt).digest()
    sealed = AESGCM(key).encrypt(nonce, payload, None)
    return bytes([len(salt)]) + salt + nonce + sealed[-16:] + sealed[:-16]


def main() -> None:
    os.makedirs(OUT, exist_ok=True)
    plain = database(1)
    seeds = {
        "database.sqlite": plain,
        "plain.kvbk": b"CRMK\x00" + gzip6(plain),
        "protected.kvbk": b"CRMK\x01" + envelope(gzip6(plain)),
        "version2.kvbk": b"CRMK\x00" + gzip6(database(2)),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
