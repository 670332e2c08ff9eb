"""A one-node Slurm cluster of its own for a test: munged, slurmctld and slurmd started as
root in a private folder with a generated configuration (loopback ports, no cgroups, no
accounting), and stopped again with nothing of it left running."""
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import time

DAEMONS = ("munged", "slurmctld", "slurmd")
_PR_SET_CHILD_SUBREAPER = 36
CLIENTS = ("sbatch", "scontrol", "sinfo", "squeue", "scancel")


def why_not_here():
    """Why this machine cannot run the cluster, or None when it can."""
    missing = [d for d in DAEMONS + CLIENTS if shutil.which(d) is None and
               not os.path.exists("/usr/sbin/" + d)]
    if missing:
        return "%s not installed (tools/setup.sh installs slurm-wlm and munge)" % ", ".join(missing)
    if os.geteuid() != 0:
        return "the Slurm daemons of the test run as root"
    return None


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _slurmstepds():
    """Job step daemons that are alive (an exited one waiting to be reaped is not)."""
    found = set()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)
            if fields[0].endswith("(slurmstepd") and fields[1].split()[0] != "Z":
                found.add(int(pid))
        except (OSError, IndexError):
            pass
    return found


class LocalSlurm:
    def __init__(self, folder):
        self.folder = folder
        self.processes = []

    def _daemon(self, name, *arguments):
        binary = shutil.which(name) or "/usr/sbin/" + name
        log = open(os.path.join(self.folder, name + ".out"), "w")
        self.processes.append((name, subprocess.Popen([binary] + list(arguments), stdout=log,
                                                      stderr=subprocess.STDOUT,
                                                      stdin=subprocess.DEVNULL)))
        log.close()

    def logs(self):
        text = []
        for name in DAEMONS:
            try:
                with open(os.path.join(self.folder, name + ".out")) as f:
                    text.append("--- %s\n%s" % (name, f.read()[-3000:]))
            except FileNotFoundError:
                pass
        return "\n".join(text)

    def __enter__(self):
        f = self.folder
        os.makedirs(os.path.join(f, "state"))
        os.makedirs(os.path.join(f, "spool"))
        os.chmod(f, 0o711)  # munged wants its socket's folders searchable by all
        self.stepds_before = _slurmstepds()
        # slurmd starts each job step daemon detached; as their subreaper this process
        # reaps them, so not even an exited one is left behind.
        ctypes.CDLL(None).prctl(_PR_SET_CHILD_SUBREAPER, 1)
        key = os.path.join(f, "munge.key")
        with open(key, "wb") as k:
            k.write(os.urandom(1024))
        os.chmod(key, 0o600)
        sock = os.path.join(f, "munge.sock")
        self._daemon("munged", "--foreground", "--force", "--socket=" + sock, "--key-file=" + key,
                     "--pid-file=" + os.path.join(f, "munged.pid"),
                     "--log-file=" + os.path.join(f, "munged.log"),
                     "--seed-file=" + os.path.join(f, "munged.seed"))
        host = socket.gethostname().split(".")[0]
        self.conf = os.path.join(f, "slurm.conf")
        with open(self.conf, "w") as c:
            c.write("\n".join([
                "ClusterName=sonotrace-test",
                "SlurmctldHost=%s(127.0.0.1)" % host,
                "SlurmctldPort=%d" % _free_port(),
                "SlurmdPort=%d" % _free_port(),
                "SlurmUser=root", "SlurmdUser=root",
                "AuthType=auth/munge", "CredType=cred/munge", "AuthInfo=socket=" + sock,
                "StateSaveLocation=%s/state" % f, "SlurmdSpoolDir=%s/spool" % f,
                "SlurmctldPidFile=%s/slurmctld.pid" % f, "SlurmdPidFile=%s/slurmd.pid" % f,
                "ProctrackType=proctrack/linuxproc", "TaskPlugin=task/none",
                "JobAcctGatherType=jobacct_gather/none",
                "AccountingStorageType=accounting_storage/none", "JobCompType=jobcomp/none",
                "SchedulerType=sched/builtin", "SelectType=select/cons_tres",
                "SelectTypeParameters=CR_Core", "MpiDefault=none", "ReturnToService=2",
                "SlurmdParameters=config_overrides",
                "NodeName=scannode NodeAddr=127.0.0.1 CPUs=%d State=UNKNOWN" % os.cpu_count(),
                "PartitionName=scan Nodes=scannode Default=YES MaxTime=INFINITE State=UP", ""]))
        self.environment = dict(os.environ, SLURM_CONF=self.conf)
        try:
            for _ in range(100):
                if os.path.exists(sock):
                    break
                time.sleep(0.05)
            self._daemon("slurmctld", "-D", "-f", self.conf)
            self._daemon("slurmd", "-D", "-N", "scannode", "-f", self.conf)
            for _ in range(300):
                state = subprocess.run(["sinfo", "-h", "-N", "-o", "%T"], capture_output=True,
                                       text=True, env=self.environment).stdout.strip()
                if state == "idle":
                    return self
                time.sleep(0.1)
            raise RuntimeError("the node did not become idle (%r):\n%s" % (state, self.logs()))
        except BaseException:
            self.__exit__(None, None, None)
            raise

    @staticmethod
    def _reap():
        try:
            while os.waitpid(-1, os.WNOHANG)[0] > 0:
                pass
        except ChildProcessError:
            pass

    def __exit__(self, *exc):
        subprocess.run(["scancel", "--full", "--partition=scan"], env=self.environment,
                       capture_output=True)
        # slurmd last in, first out; each daemon gets SIGTERM, then SIGKILL if it hangs.
        for name, process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes = []
        for _ in range(100):  # a step may still be writing its last words
            self._reap()
            left = _slurmstepds() - self.stepds_before
            if not left:
                break
            time.sleep(0.1)
        if left:
            raise RuntimeError("job steps left running after the cluster stopped: %s" % left)
