#!/usr/bin/env python3
"""NumPy reference for the group-quantised linears.

Reads a safetensors file holding, per case, <case>.weight (U32 codes), <case>.scales
and <case>.biases (F16 or BF16), <case>.x (F32 [tokens, columns]) and the metadata
entry <case> = "bits,group_size". Writes a safetensors file of F32 tensors
<case>.dequant [rows, columns], <case>.gemv [rows] (for x's first row) and
<case>.gemm [tokens, rows], all computed in float64.

usage: quantised_reference.py INPUT OUTPUT
"""
import json
import struct
import sys

import numpy as np

DTYPES = {"U32": np.uint32, "F16": np.float16, "F32": np.float32, "BF16": np.uint16}


def read_safetensors(path):
    with open(path, "rb") as stream:
        data = stream.read()
    (length,) = struct.unpack("<Q", data[:8])
    header = json.loads(data[8:8 + length])
    base = 8 + length
    metadata = header.pop("__metadata__", {})
    tensors = {}
    for name, entry in header.items():
        begin, end = entry["data_offsets"]
        raw = np.frombuffer(data[base + begin:base + end], dtype=DTYPES[entry["dtype"]]).reshape(entry["shape"])
        if entry["dtype"] == "BF16":
            raw = (raw.astype(np.uint32) << 16).view(np.float32)
        tensors[name] = raw.astype(np.float64) if entry["dtype"] != "U32" else raw
    return tensors, metadata


def write_safetensors(path, tensors):
    header = {}
    blobs = []
    offset = 0
    for name, value in tensors.items():
        blob = np.ascontiguousarray(value, dtype="<f4").tobytes()
        header[name] = {"dtype": "F32", "shape": list(value.shape), "data_offsets": [offset, offset + len(blob)]}
        offset += len(blob)
        blobs.append(blob)
    text = json.dumps(header).encode()
    text += b" " * (-len(text) % 8)
    with open(path, "wb") as stream:
        stream.write(struct.pack("<Q", len(text)))
        stream.write(text)
        for blob in blobs:
            stream.write(blob)


def unpack(words, bits, columns):
    """Codes of each row: bit k of the row is bit k % 32 of word k // 32."""
    rows = words.shape[0]
    bit_stream = np.unpackbits(words.astype("<u4").view(np.uint8).reshape(rows, -1), axis=1, bitorder="little")
    codes = bit_stream[:, :columns * bits].reshape(rows, columns, bits)
    weights = (1 << np.arange(bits)).astype(np.int64)
    return (codes.astype(np.int64) * weights).sum(axis=2)


def main():
    tensors, metadata = read_safetensors(sys.argv[1])
    out = {}
    for case, description in sorted(metadata.items()):
        bits, group = (int(part) for part in description.split(","))
        words = tensors[case + ".weight"]
        columns = words.shape[1] * 32 // bits
        codes = unpack(words, bits, columns).astype(np.float64)
        scales = np.repeat(tensors[case + ".scales"], group, axis=1)
        biases = np.repeat(tensors[case + ".biases"], group, axis=1)
        w = scales * codes + biases
        x = tensors[case + ".x"]
        out[case + ".dequant"] = w
        out[case + ".gemv"] = w @ x[0]
        out[case + ".gemm"] = x @ w.T
    write_safetensors(sys.argv[2], out)


if __name__ == "__main__":
    main()
