# The two commands (see README.md): `make run` and `make test`.
.PHONY: run test fuzz
run:
	bash scripts/run.sh
test:
	bash scripts/test.sh
# Each fuzz target for about a minute (FUZZ_SECONDS), from what earlier runs found.
fuzz:
	bash fuzz/run.sh
