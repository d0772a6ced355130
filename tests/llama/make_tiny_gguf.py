#!/usr/bin/env python3
"""Writes a tiny llama-architecture GGUF model for tests of the local model server.

The weights are chosen, not trained: every layer adds nothing to the residual stream, every
token embeds to the same vector, and the output layer favours a handful of plain word tokens, so
whatever the prompt, the model answers with words from that handful (never an end-of-text token
or a lone byte) until its token limit. Usage: make_tiny_gguf.py OUTPUT
"""
import struct
import sys

N_EMBD, N_HEAD, N_FF, N_LAYER, N_CTX = 64, 4, 128, 1, 4096
WORDS = ["▁tiny", "▁model", "▁reply", "▁words"]
ALIGN = 32

T_U32, T_I32, T_F32, T_STR, T_ARR = 4, 5, 6, 8, 9


def s(text):
    raw = text.encode()
    return struct.pack("<Q", len(raw)) + raw


def kv(key, vtype, value):
    out = s(key) + struct.pack("<I", vtype)
    if vtype == T_U32:
        return out + struct.pack("<I", value)
    if vtype == T_F32:
        return out + struct.pack("<f", value)
    if vtype == T_STR:
        return out + s(value)
    etype, items = value
    out += struct.pack("<IQ", etype, len(items))
    pack = {T_STR: s, T_F32: lambda v: struct.pack("<f", v), T_I32: lambda v: struct.pack("<i", v)}
    return out + b"".join(pack[etype](v) for v in items)


def vocab():
    tokens = [("<unk>", 2), ("<s>", 3), ("</s>", 3)]
    tokens += [("<0x%02X>" % b, 6) for b in range(256)]
    tokens += [(w, 1) for w in WORDS]
    return tokens


def main(path):
    tokens = vocab()
    n_vocab = len(tokens)
    word_ids = set(range(n_vocab - len(WORDS), n_vocab))
    metadata = [
        kv("general.architecture", T_STR, "llama"),
        kv("general.name", T_STR, "tiny test model"),
        kv("general.alignment", T_U32, ALIGN),
        kv("llama.context_length", T_U32, N_CTX),
        kv("llama.embedding_length", T_U32, N_EMBD),
        kv("llama.block_count", T_U32, N_LAYER),
        kv("llama.feed_forward_length", T_U32, N_FF),
        kv("llama.attention.head_count", T_U32, N_HEAD),
        kv("llama.attention.head_count_kv", T_U32, N_HEAD),
        kv("llama.rope.dimension_count", T_U32, N_EMBD // N_HEAD),
        kv("llama.attention.layer_norm_rms_epsilon", T_F32, 1e-5),
        kv("tokenizer.ggml.model", T_STR, "llama"),
        kv("tokenizer.ggml.tokens", T_ARR, (T_STR, [t for t, _ in tokens])),
        kv("tokenizer.ggml.scores", T_ARR, (T_F32, [0.0] * n_vocab)),
        kv("tokenizer.ggml.token_type", T_ARR, (T_I32, [k for _, k in tokens])),
        kv("tokenizer.ggml.unknown_token_id", T_U32, 0),
        kv("tokenizer.ggml.bos_token_id", T_U32, 1),
        kv("tokenizer.ggml.eos_token_id", T_U32, 2),
        kv("tokenizer.chat_template", T_STR,
           "{% for m in messages %}{{ m['role'] }}: {{ m['content'] }}\n{% endfor %}"
           "{% if add_generation_prompt %}assistant:{% endif %}"),
    ]

    def const(n, value):
        return [value] * n

    tensors = [
        ("token_embd.weight", [N_EMBD, n_vocab], const(N_EMBD * n_vocab, 1.0)),
        ("output_norm.weight", [N_EMBD], const(N_EMBD, 1.0)),
        ("output.weight", [N_EMBD, n_vocab],
         [1.0 if t in word_ids else 0.0 for t in range(n_vocab) for _ in range(N_EMBD)]),
    ]
    for layer in range(N_LAYER):
        p = "blk.%d." % layer
        tensors += [
            (p + "attn_norm.weight", [N_EMBD], const(N_EMBD, 1.0)),
            (p + "attn_q.weight", [N_EMBD, N_EMBD], const(N_EMBD * N_EMBD, 0.01)),
            (p + "attn_k.weight", [N_EMBD, N_EMBD], const(N_EMBD * N_EMBD, 0.01)),
            (p + "attn_v.weight", [N_EMBD, N_EMBD], const(N_EMBD * N_EMBD, 0.01)),
            (p + "attn_output.weight", [N_EMBD, N_EMBD], const(N_EMBD * N_EMBD, 0.0)),
            (p + "ffn_norm.weight", [N_EMBD], const(N_EMBD, 1.0)),
            (p + "ffn_gate.weight", [N_EMBD, N_FF], const(N_EMBD * N_FF, 0.01)),
            (p + "ffn_up.weight", [N_EMBD, N_FF], const(N_EMBD * N_FF, 0.01)),
            (p + "ffn_down.weight", [N_FF, N_EMBD], const(N_FF * N_EMBD, 0.0)),
        ]

    infos, blobs, offset = b"", [], 0
    for name, dims, values in tensors:
        infos += s(name) + struct.pack("<I", len(dims)) + b"".join(struct.pack("<Q", d) for d in dims)
        infos += struct.pack("<IQ", 0, offset)  # F32
        blob = struct.pack("<%df" % len(values), *values)
        blob += b"\0" * (-len(blob) % ALIGN)
        blobs.append(blob)
        offset += len(blob)

    header = b"GGUF" + struct.pack("<IQQ", 3, len(tensors), len(metadata))
    head = header + b"".join(metadata) + infos
    head += b"\0" * (-len(head) % ALIGN)
    with open(path, "wb") as f:
        f.write(head + b"".join(blobs))


if __name__ == "__main__":
    main(sys.argv[1])
