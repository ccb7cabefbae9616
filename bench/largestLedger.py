#!/usr/bin/env python3
"""Prints the size of the largest ledger the format allows in practice, the
figure behind the most ./run reads from a stream (scripts/runner.py, LIMIT):
every counterparty number (65,536), names of 20 two-byte letters, 32,700
invoices that owe (the plug-in's item store) and as many payments with 4
slots, every text at its longest, amounts of 17 significant digits, written
with an indent of 2 as the examples are.

    python3 bench/largestLedger.py"""
import json

AMOUNT = -1234567890123.4567
STORE = 32700


def document(**more):
    return {"number": "Ś" * 32, "date": "20261015", "paidAmount": AMOUNT, "documentAmount": AMOUNT,
            "paymentDays": -32768, "viewKind": -32768, "documentId": 4294967295, "viewRef": -2147483648, **more}


def main():
    counterparties = []
    for i, number in enumerate(range(-32768, 32768)):
        documents = [document(), document(slots=[{"key": -32768, "amount": AMOUNT}] * 4)] if i < STORE else []
        counterparties.append({"number": number, "name": "Ż" * 20, "paidTotal": AMOUNT, "dueTotal": AMOUNT,
                               "documents": documents})
    size = len(json.dumps({"today": "20261209", "counterparties": counterparties}, indent=2,
                          ensure_ascii=False).encode())
    print(f"largest ledger in practice: {size} bytes ({size / 2**20:.1f} MiB)")


if __name__ == "__main__":
    main()
