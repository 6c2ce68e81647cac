# SPDX-License-Identifier: GPL-2.0-or-later
# For those used to make: each target calls ./quarnelo.sh, which works
# without make too (a fresh Debian has none) and installs what is missing.
PRESET ?= default
export QUARNELO_PRESET := $(PRESET)

.PHONY: run test build perf web clean

run:
	./quarnelo.sh run $(ARGS)

test:
	./quarnelo.sh test

build:
	./quarnelo.sh build

perf:
	./quarnelo.sh perf $(ARGS)

web:
	./quarnelo.sh web $(ARGS)

clean:
	rm -rf build dist
