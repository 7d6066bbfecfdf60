# One short line into a full device: it waits in the stream's buffer, so only
# the final flush can tell that it was lost.
set(stdout_to /dev/full)
