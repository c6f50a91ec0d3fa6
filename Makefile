# The everyday commands; README.md describes them. Each sets up what it needs first.

# Debian's own Python is the one that sees Debian's Python packages.
PYTHON := $(firstword $(wildcard /usr/bin/python3) python3)
export PYTHONDONTWRITEBYTECODE := 1

OUT ?= build/tevra.img

# Paths go to the tools through the environment, so that no character in them means anything to
# make or to the shell.
define pass_literally
ifneq ($$(origin $1),undefined)
override $1 := $$(value $1)
export $1
endif
endef
$(foreach name,KERNEL KERNEL_BSS OUT TARBALLS,$(eval $(call pass_literally,$(name))))

.PHONY: image boot bench test lint clean
.NOTPARALLEL:
.SILENT:

# $(call set_up,groups of tools/packages.txt)
define set_up
tools/install_packages.sh image $1
$(PYTHON) tools/fetch_libraries.py $${TARBALLS:+"--tarballs=$$TARBALLS"}
tools/build.sh target
endef

image:
	$(call set_up)
	$(PYTHON) tools/make_image.py $${KERNEL+"--kernel=$$KERNEL"} \
	    $${KERNEL_BSS+"--kernel-bss=$$KERNEL_BSS"} "--out=$$OUT" --symbols=build/tevra.elf

boot:
	$(call set_up,boot)
	$(PYTHON) tools/boot.py

bench:
	$(call set_up,boot bench)
	tools/build.sh target reference
	PYTHONPATH=tools $(PYTHON) bench/bench.py $${KERNEL+"--kernel=$$KERNEL"}

test:
	$(call set_up,boot test)
	tools/build.sh target test_programs
	tools/build.sh host
	ctest --test-dir build/host --parallel $$(nproc) --output-on-failure --no-tests=error

lint:
	$(call set_up,lint)
	$(PYTHON) tools/lint.py

clean:
	rm -rf build
