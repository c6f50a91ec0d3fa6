import pytest

from samples import built_in_kernel
from make_image import Kernel, wrap

pytest.register_assert_rewrite("system.handoff", "processor.cpu")


@pytest.fixture(scope="module")
def kernel():
    return built_in_kernel()


@pytest.fixture(scope="module")
def image(kernel):
    """The linked image around `kernel`: its symbols by name, and its flat_binary()."""
    return wrap(Kernel(kernel))
