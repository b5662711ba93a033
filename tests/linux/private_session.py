"""A private home for one run of the real program: its own data, config, cache and runtime
folders under `root`, and the environment that points the program at them."""
import os
from pathlib import Path


def private_environment(root):
    root = Path(root)
    env = {
        "PATH": os.environ["PATH"],
        "DISPLAY": os.environ["DISPLAY"],
        "HOME": str(root / "home"),
        "XDG_DATA_HOME": str(root / "data"),
        "XDG_CONFIG_HOME": str(root / "config"),
        "XDG_CACHE_HOME": str(root / "cache"),
        "XDG_RUNTIME_DIR": str(root / "runtime"),
        # No accessibility bus to look for on a bare test server.
        "NO_AT_BRIDGE": "1",
    }
    for key in ("home", "data", "config", "cache", "runtime"):
        (root / key).mkdir(mode=0o700)
    return env
