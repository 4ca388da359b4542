#!/usr/bin/env python3
"""NumPy reference forward pass of a Qwen3-VL model on one picture.

Reads MODEL/config.json, MODEL/preprocessor_config.json and MODEL/model.safetensors
(the decoder under "language_model.", the vision tower under "vision_tower.",
its patch convolution in MLX's [out, time, row, column, channel] layout), an image
IMAGE (safetensors, F32 `image` [3, height, width], already normalised) and a JSON
list of prompt ids holding one image pad. Patchifies the picture as the image
processor does (reshape and transpose), runs the tower and the decoder in float64
and writes a safetensors file with F32 `merged` [tokens, hidden], `deepstack`
[layers, tokens, hidden] and `logits` [vocab] of the prompt's last token.

usage: qwen3_vl_reference.py MODEL IMAGE IDS_JSON OUTPUT
"""
import json
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quantised_reference import read_safetensors, write_safetensors  # noqa: E402
from qwen3_reference import linear_weight, rms_norm  # noqa: E402


def layer_norm(x, weight, bias, eps=1e-6):
    mean = x.mean(axis=-1, keepdims=True)
    variance = ((x - mean) ** 2).mean(axis=-1, keepdims=True)
    return (x - mean) / np.sqrt(variance + eps) * weight + bias


def gelu_tanh(x):
    return 0.5 * x * (1.0 + np.tanh(np.sqrt(2.0 / np.pi) * (x + 0.044715 * x ** 3)))


gelu_erf = np.vectorize(lambda v: 0.5 * v * (1.0 + math.erf(v / math.sqrt(2.0))))


def rotate_half(x):
    half = x.shape[-1] // 2
    return np.concatenate([-x[..., half:], x[..., :half]], axis=-1)


def softmax(scores):
    scores = np.exp(scores - scores.max(axis=-1, keepdims=True))
    return scores / scores.sum(axis=-1, keepdims=True)


def vision(tensors, vc, pre, image, bits, group):
    def weight(module):
        return linear_weight(tensors, "vision_tower." + module, bits, group)

    def t(name):
        return tensors["vision_tower." + name]

    P, T, M = pre["patch_size"], pre["temporal_patch_size"], pre["merge_size"]
    C, H, W = image.shape
    gh, gw = H // P, W // P
    frames = np.stack([image] * T)
    patches = frames.reshape(1, T, C, gh // M, M, P, gw // M, M, P).transpose(0, 3, 6, 4, 7, 2, 1, 5, 8)
    patches = patches.reshape(gh * gw, C * T * P * P)
    conv = t("patch_embed.proj.weight").transpose(0, 4, 1, 2, 3).reshape(vc["hidden_size"], -1)
    x = patches @ conv.T + t("patch_embed.proj.bias")

    D = vc["hidden_size"]
    G = int(round(math.sqrt(vc["num_position_embeddings"])))
    table = weight("pos_embed")
    h_idx = np.linspace(0, G - 1, gh)
    w_idx = np.linspace(0, G - 1, gw)
    h0 = h_idx.astype(int)
    w0 = w_idx.astype(int)
    h1 = np.clip(h0 + 1, 0, G - 1)
    w1 = np.clip(w0 + 1, 0, G - 1)
    dh = (h_idx - h0)[:, None, None]
    dw = (w_idx - w0)[None, :, None]
    grid = (table[(h0[:, None] * G + w0[None, :])] * (1 - dh) * (1 - dw)
            + table[(h0[:, None] * G + w1[None, :])] * (1 - dh) * dw
            + table[(h1[:, None] * G + w0[None, :])] * dh * (1 - dw)
            + table[(h1[:, None] * G + w1[None, :])] * dh * dw)
    x = x + grid.reshape(gh // M, M, gw // M, M, D).transpose(0, 2, 1, 3, 4).reshape(-1, D)

    heads = vc["num_heads"]
    hd = D // heads
    dim = hd // 2
    inv = 1.0 / (10000.0 ** (np.arange(0, dim, 2) / dim))
    shape = (gh // M, gw // M, M, M)
    rows = np.broadcast_to(np.arange(gh // M)[:, None, None, None] * M + np.arange(M)[None, None, :, None], shape).reshape(-1)
    cols = np.broadcast_to(np.arange(gw // M)[None, :, None, None] * M + np.arange(M)[None, None, None, :], shape).reshape(-1)
    freqs = np.concatenate([rows[:, None] * inv[None, :], cols[:, None] * inv[None, :]], axis=-1)
    emb = np.concatenate([freqs, freqs], axis=-1)
    cos, sin = np.cos(emb)[:, None, :], np.sin(emb)[:, None, :]

    N = gh * gw
    deepstack = []
    indexes = vc.get("deepstack_visual_indexes", [])

    def merger(x, prefix, after_shuffle):
        if after_shuffle:
            h = layer_norm(x.reshape(-1, D * M * M), t(prefix + ".norm.weight"), t(prefix + ".norm.bias"))
        else:
            h = layer_norm(x, t(prefix + ".norm.weight"), t(prefix + ".norm.bias")).reshape(-1, D * M * M)
        h = gelu_erf(h @ weight(prefix + ".linear_fc1").T + t(prefix + ".linear_fc1.bias"))
        return h @ weight(prefix + ".linear_fc2").T + t(prefix + ".linear_fc2.bias")

    for b in range(vc["depth"]):
        p = "blocks.%d." % b
        h = layer_norm(x, t(p + "norm1.weight"), t(p + "norm1.bias"))
        qkv = (h @ weight(p + "attn.qkv").T + t(p + "attn.qkv.bias")).reshape(N, 3, heads, hd)
        q, k, v = qkv[:, 0], qkv[:, 1], qkv[:, 2]
        q = q * cos + rotate_half(q) * sin
        k = k * cos + rotate_half(k) * sin
        out = np.zeros((N, heads, hd))
        for head in range(heads):
            out[:, head] = softmax(q[:, head] @ k[:, head].T / np.sqrt(hd)) @ v[:, head]
        x = x + out.reshape(N, D) @ weight(p + "attn.proj").T + t(p + "attn.proj.bias")
        h = layer_norm(x, t(p + "norm2.weight"), t(p + "norm2.bias"))
        h = gelu_tanh(h @ weight(p + "mlp.linear_fc1").T + t(p + "mlp.linear_fc1.bias"))
        x = x + h @ weight(p + "mlp.linear_fc2").T + t(p + "mlp.linear_fc2.bias")
        if b in indexes:
            deepstack.append(merger(x, "deepstack_merger_list.%d" % indexes.index(b), True))
    return merger(x, "merger", False), deepstack, (gh // M, gw // M)


def main():
    folder, image_path, ids_path, output = sys.argv[1:5]
    with open(os.path.join(folder, "config.json")) as stream:
        config = json.load(stream)
    with open(os.path.join(folder, "preprocessor_config.json")) as stream:
        pre = json.load(stream)
    with open(ids_path) as stream:
        prompt = json.load(stream)
    tensors, _ = read_safetensors(os.path.join(folder, "model.safetensors"))
    image = read_safetensors(image_path)[0]["image"]
    bits = config["quantization"]["bits"]
    group = config["quantization"]["group_size"]
    tc = config["text_config"]

    merged, deepstack, (lh, lw) = vision(tensors, config["vision_config"], pre, image, bits, group)

    pad = config["image_token_id"]
    at = prompt.index(pad)
    ids = prompt[:at] + [pad] * (lh * lw) + prompt[at + 1:]
    positions = []
    for i in range(at):
        positions.append((i, i, i))
    for r in range(lh):
        for c in range(lw):
            positions.append((at, at + r, at + c))
    following = max(max(p) for p in positions) + 1
    for i in range(len(prompt) - at - 1):
        positions.append((following + i,) * 3)
    positions = np.array(positions, dtype=np.float64).T  # [3, tokens]

    def weight(module):
        return linear_weight(tensors, "language_model." + module, bits, group)

    def t(name):
        return tensors["language_model." + name]

    eps = tc["rms_norm_eps"]
    heads, kv_heads, dim = tc["num_attention_heads"], tc["num_key_value_heads"], tc["head_dim"]
    inv = 1.0 / (tc["rope_theta"] ** (np.arange(0, dim, 2) / dim))
    freqs = positions[:, :, None] * inv[None, None, :]
    section = tc["rope_scaling"]["mrope_section"]
    chosen = freqs[0].copy()
    for axis, offset in ((1, 1), (2, 2)):
        chosen[:, offset:section[axis] * 3:3] = freqs[axis][:, offset:section[axis] * 3:3]
    emb = np.concatenate([chosen, chosen], axis=-1)
    cos, sin = np.cos(emb)[:, None, :], np.sin(emb)[:, None, :]

    tokens = len(ids)
    x = weight("model.embed_tokens")[ids]
    x[at:at + lh * lw] = merged
    causal = np.tril(np.ones((tokens, tokens), dtype=bool))
    for layer in range(tc["num_hidden_layers"]):
        p = "model.layers.%d." % layer
        h = rms_norm(x, t(p + "input_layernorm.weight"), eps)
        q = rms_norm((h @ weight(p + "self_attn.q_proj").T).reshape(tokens, heads, dim), t(p + "self_attn.q_norm.weight"), eps)
        k = rms_norm((h @ weight(p + "self_attn.k_proj").T).reshape(tokens, kv_heads, dim), t(p + "self_attn.k_norm.weight"), eps)
        v = (h @ weight(p + "self_attn.v_proj").T).reshape(tokens, kv_heads, dim)
        q = q * cos + rotate_half(q) * sin
        k = k * cos + rotate_half(k) * sin
        attended = np.zeros((tokens, heads, dim))
        for head in range(heads):
            kv = head // (heads // kv_heads)
            scores = np.where(causal, q[:, head] @ k[:, kv].T / np.sqrt(dim), -np.inf)
            attended[:, head] = softmax(scores) @ v[:, kv]
        x = x + attended.reshape(tokens, heads * dim) @ weight(p + "self_attn.o_proj").T
        h = rms_norm(x, t(p + "post_attention_layernorm.weight"), eps)
        gate = h @ weight(p + "mlp.gate_proj").T
        x = x + (gate / (1.0 + np.exp(-gate)) * (h @ weight(p + "mlp.up_proj").T)) @ weight(p + "mlp.down_proj").T
        if layer < len(deepstack):
            x[at:at + lh * lw] += deepstack[layer]
    last = rms_norm(x[-1], t("model.norm.weight"), eps)
    head = weight("model.embed_tokens") if tc["tie_word_embeddings"] else weight("lm_head")
    write_safetensors(output, {"merged": merged, "deepstack": np.stack(deepstack), "logits": last @ head.T})


if __name__ == "__main__":
    main()
