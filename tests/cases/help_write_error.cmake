# The answer to --help that cannot be written fails the run like any output.
set(stdout_to /dev/full)
