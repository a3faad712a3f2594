# Capture engine sources and tests.
