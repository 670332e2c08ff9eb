# Runs the program in a pseudo-terminal, as a user at a terminal would: answers the first
# "waits for a key" line on standard error with a key (or sends `signal`), then reports
# whether the program ended, its exit status, whether the terminal's mode is as it was
# before, and everything it wrote. Arguments: the mode ("key" or "term"), then the
# program's command line.
import os, pty, select, signal, sys, termios, time

mode, argv = sys.argv[1], sys.argv[2:]
pid, fd = pty.fork()
if pid == 0:
    os.execv(argv[0], argv)
before = termios.tcgetattr(fd)
output, answered, status = b"", False, None
deadline = time.time() + 30
while time.time() < deadline and status is None:
    ready, _, _ = select.select([fd], [], [], 0.05)
    if ready:
        try:
            output += os.read(fd, 4096)
        except OSError:
            pass
    if not answered and b"waits for a key" in output:
        answered = True
        if mode == "key":
            os.write(fd, b"x")
        else:
            os.kill(pid, signal.SIGTERM)
    done, st = os.waitpid(pid, os.WNOHANG)
    if done:
        status = st
if status is None:
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
# What the program wrote just before it ended may still wait in the terminal.
while select.select([fd], [], [], 0.05)[0]:
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    output += chunk
after = termios.tcgetattr(fd)
print("answered" if answered else "never asked")
print("ended %d" % os.waitstatus_to_exitcode(status) if status is not None else "hung")
print("mode restored" if after == before else "mode changed")
sys.stdout.write(output.decode("utf-8", "replace"))
