# The programs of the build under test: RIVLOK_PROGRAMS names their folder
# (set by CTest; the module comes from PYTHONPATH).
import os
import pathlib
import random

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = [ROOT / "samples" / "sample.tra"] + sorted((ROOT / "tests" / "e2e" / "data").glob("*.tra"))


@pytest.fixture(scope="session")
def programs() -> pathlib.Path:
    folder = os.environ.get("RIVLOK_PROGRAMS")
    if not folder:
        pytest.skip("RIVLOK_PROGRAMS is not set")
    return pathlib.Path(folder)


def value_text(rng: random.Random) -> str:
    """A value field's text of at most 10 characters in the number grammar."""
    kind = rng.randrange(6)
    if kind == 0:
        return f"{rng.uniform(-9999, 99999):.4f}"
    if kind == 1:
        return f"{rng.uniform(-1, 1):.7f}"[:10]
    if kind == 2:
        return f"{rng.uniform(1, 9.99):.2f}E{rng.randrange(-12, 12):+03d}"
    if kind == 3:
        return str(rng.randrange(-99999, 999999))
    if kind == 4:
        return f"{rng.uniform(-99, 99):.{rng.randrange(0, 7)}f}"
    return rng.choice(["0.1234565", "1.6549565", "-0.0000004", "-0.0", "0", "1.5e3", ".5", "-.25E-1"])


def make_random_file(path: pathlib.Path, seed: int) -> dict:
    """A random transient file; returns {(ordinal, type): [(node, text), ...]} of its first blocks."""
    rng = random.Random(seed)
    width = rng.choice([4, 6, 8])
    end = rng.choice(["\n", "\r\n"])
    lines = ["KORVAL random", "", "", "", "", "", f"NUM {width}"]
    blocks = {}
    for ordinal in range(1, rng.randrange(2, 7)):
        if rng.random() < 0.7:
            lines += ["ZEIT", f"{rng.uniform(0, 1e4):.{rng.randrange(0, 4)}f}".rjust(10)]
        else:
            lines += ["DATUM", f"{rng.randrange(1, 29):02d}.{rng.randrange(1, 13):02d}.2001"]
        for type_name in rng.sample(["POTE", "FLUS", "TEMP"], rng.randrange(0, 4)):
            lines.append(type_name)
            records = []
            for _ in range(rng.randrange(0, 4)):
                fields = ""
                for _ in range(rng.randrange(1, 6)):
                    node = rng.randrange(1, 10 ** min(width, 7) - 1)
                    text = value_text(rng)
                    fields += str(node).rjust(width) + text.rjust(10)
                    records.append((node, text))
                lines.append(fields)
            blocks[(ordinal, type_name)] = records
    path.write_bytes(end.join(lines).encode() + end.encode())
    return blocks
