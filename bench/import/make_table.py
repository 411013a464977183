#!/usr/bin/env python3
"""Writes the import benchmark's source: a dBase III PLUS table (.dbf with a .dbt memo
file) of N records, and the same rows as a UTF-8 CSV file for psql's \\copy.

    make_table.py TABLE.dbf ROWS.csv N

Fields: NAME C(30), QTY N(10,0), PRICE N(12,2), BORN D, OK L, NOTES M. Text is stored in
code page 1252 (the table names no code page; import it with --codepage 1252). Every 10th
record has a memo, every 50th a blank date, every 40th a blank logical.
"""
import csv
import datetime
import random
import struct
import sys

# dBase III PLUS layout.
VERSION_WITH_MEMO = 0x83
HEADER_SIZE = 32
DESCRIPTOR_SIZE = 32
HEADER_TERMINATOR = b"\x0d"
END_OF_FILE = b"\x1a"
MEMO_BLOCK = 512
MEMO_END = b"\x1a\x1a"
CODE_PAGE = "cp1252"

FIELDS = [("NAME", b"C", 30, 0), ("QTY", b"N", 10, 0), ("PRICE", b"N", 12, 2),
          ("BORN", b"D", 8, 0), ("OK", b"L", 1, 0), ("NOTES", b"M", 10, 0)]

WORDS = ["Rossi", "Città", "Perché", "Müller", "Ñandú", "O'Neil", "Zoë", "Bianchi",
         "Façade", "Smørrebrød", "Verdi", "Crème", "Åsa", "Gallo", "C:\\dati\\x"]
MEMO_LINES = ["Consegna al piano terra, citofono \"Rossi\".",
              "Pagamento a 30 giorni; sconto 2%, IVA inclusa.",
              "Note: l'ordine va confermato entro venerdì.",
              "Backslash \\ e virgola, tab\there."]


def header(records, record_length):
    today = datetime.date.today()
    header_length = HEADER_SIZE + DESCRIPTOR_SIZE * len(FIELDS) + len(HEADER_TERMINATOR)
    head = struct.pack("<B3BIHH20x", VERSION_WITH_MEMO, today.year - 1900, today.month,
                       today.day, records, header_length, record_length)
    for name, letter, length, decimals in FIELDS:
        head += struct.pack("<11sc4xBB14x", name.encode("ascii"), letter, length, decimals)
    return head + HEADER_TERMINATOR


def main():
    dbf_path, csv_path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    dbt_path = dbf_path[:-4] + ".dbt"
    rng = random.Random(20261215)
    record_length = 1 + sum(length for _, _, length, _ in FIELDS)
    first_day = datetime.date(1940, 1, 1).toordinal()
    next_block = 1
    with open(dbf_path, "wb") as dbf, open(dbt_path, "wb") as dbt, \
            open(csv_path, "w", newline="", encoding="utf-8") as text:
        dbf.write(header(count, record_length))
        dbt.write(b"\0" * MEMO_BLOCK)  # the header block, its next free block filled in last
        rows = csv.writer(text, lineterminator="\n")
        rows.writerow([name.lower() for name, _, _, _ in FIELDS])
        records = []
        for i in range(1, count + 1):
            name = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3)))[:30]
            qty = rng.randint(-99999, 9999999)
            price = rng.randint(-10000000, 99999999999) / 100
            born = None if i % 50 == 0 else \
                datetime.date.fromordinal(first_day + rng.randint(0, 30000))
            ok = None if i % 40 == 0 else rng.random() < 0.5
            notes = None
            block = b" " * 10
            if i % 10 == 0:
                notes = "\r\n".join(rng.choice(MEMO_LINES) for _ in range(rng.randint(1, 12)))
                data = notes.encode(CODE_PAGE) + MEMO_END
                blocks = (len(data) + MEMO_BLOCK - 1) // MEMO_BLOCK
                dbt.write(data.ljust(blocks * MEMO_BLOCK, b"\0"))
                block = str(next_block).rjust(10).encode("ascii")
                next_block += blocks
            records.append(b" " + name.encode(CODE_PAGE).ljust(30) +
                           str(qty).rjust(10).encode("ascii") +
                           f"{price:12.2f}".encode("ascii") +
                           (born.strftime("%Y%m%d").encode("ascii") if born else b" " * 8) +
                           (b" " if ok is None else b"T" if ok else b"F") + block)
            rows.writerow([name.rstrip(), qty, f"{price:.2f}",
                           born.isoformat() if born else None,
                           None if ok is None else "true" if ok else "false", notes])
            if len(records) == 10000:
                dbf.write(b"".join(records))
                records.clear()
        dbf.write(b"".join(records) + END_OF_FILE)
        dbt.seek(0)
        dbt.write(struct.pack("<I", next_block))


if __name__ == "__main__":
    main()
