# Content store sources and tests.
