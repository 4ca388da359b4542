#!/usr/bin/env python3
"""NumPy reference forward pass of a Qwen3 decoder.

Reads MODEL/config.json and MODEL/model.safetensors (MLX group-quantised linears,
bf16 norms) and a JSON list of token ids, runs the whole sequence through the
decoder in float64 with a causal mask, and writes a safetensors file with F32
`hidden` [tokens, hidden_size] (after the final norm) and `logits`
[tokens, vocab_size].

usage: qwen3_reference.py MODEL IDS_JSON OUTPUT
"""
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quantised_reference import read_safetensors, unpack, write_safetensors  # noqa: E402


def linear_weight(tensors, module, bits, group):
    words = tensors[module + ".weight"]
    if module + ".scales" not in tensors:
        return words
    columns = words.shape[1] * 32 // bits
    codes = unpack(words, bits, columns).astype(np.float64)
    scales = np.repeat(tensors[module + ".scales"], group, axis=1)
    biases = np.repeat(tensors[module + ".biases"], group, axis=1)
    return scales * codes + biases


def rms_norm(x, weight, eps):
    return x / np.sqrt((x * x).mean(axis=-1, keepdims=True) + eps) * weight


def rotate(x, positions, theta):
    # x [tokens, heads, dim]; the two halves of each head turn together.
    dim = x.shape[-1]
    half = dim // 2
    frequencies = theta ** (-2.0 * np.arange(half) / dim)
    angles = positions[:, None] * frequencies[None, :]
    cos = np.cos(angles)[:, None, :]
    sin = np.sin(angles)[:, None, :]
    first, second = x[..., :half], x[..., half:]
    return np.concatenate([first * cos - second * sin, second * cos + first * sin], axis=-1)


def main():
    folder, ids_path, output = sys.argv[1:4]
    with open(os.path.join(folder, "config.json")) as stream:
        config = json.load(stream)
    with open(ids_path) as stream:
        ids = np.array(json.load(stream), dtype=np.int64)
    tensors, _ = read_safetensors(os.path.join(folder, "model.safetensors"))
    bits = config["quantization"]["bits"]
    group = config["quantization"]["group_size"]
    eps = config["rms_norm_eps"]
    theta = config["rope_theta"]
    heads = config["num_attention_heads"]
    kv_heads = config["num_key_value_heads"]
    dim = config["head_dim"]
    tokens = len(ids)

    def weight(module):
        return linear_weight(tensors, module, bits, group)

    embedding = weight("model.embed_tokens")
    x = embedding[ids]
    positions = np.arange(tokens, dtype=np.float64)
    causal = np.tril(np.ones((tokens, tokens), dtype=bool))
    for layer in range(config["num_hidden_layers"]):
        p = "model.layers.%d." % layer
        h = rms_norm(x, tensors[p + "input_layernorm.weight"], eps)
        q = (h @ weight(p + "self_attn.q_proj").T).reshape(tokens, heads, dim)
        k = (h @ weight(p + "self_attn.k_proj").T).reshape(tokens, kv_heads, dim)
        v = (h @ weight(p + "self_attn.v_proj").T).reshape(tokens, kv_heads, dim)
        q = rotate(rms_norm(q, tensors[p + "self_attn.q_norm.weight"], eps), positions, theta)
        k = rotate(rms_norm(k, tensors[p + "self_attn.k_norm.weight"], eps), positions, theta)
        attended = np.zeros((tokens, heads, dim))
        for head in range(heads):
            kv = head // (heads // kv_heads)
            scores = q[:, head, :] @ k[:, kv, :].T / np.sqrt(dim)
            scores = np.where(causal, scores, -np.inf)
            scores = np.exp(scores - scores.max(axis=1, keepdims=True))
            scores /= scores.sum(axis=1, keepdims=True)
            attended[:, head, :] = scores @ v[:, kv, :]
        x = x + attended.reshape(tokens, heads * dim) @ weight(p + "self_attn.o_proj").T
        h = rms_norm(x, tensors[p + "post_attention_layernorm.weight"], eps)
        gate = h @ weight(p + "mlp.gate_proj").T
        up = h @ weight(p + "mlp.up_proj").T
        x = x + (gate / (1.0 + np.exp(-gate)) * up) @ weight(p + "mlp.down_proj").T
    hidden = rms_norm(x, tensors["model.norm.weight"], eps)
    head = embedding if config["tie_word_embeddings"] else weight("lm_head")
    write_safetensors(output, {"hidden": hidden, "logits": hidden @ head.T})


if __name__ == "__main__":
    main()
