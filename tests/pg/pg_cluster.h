// A real PostgreSQL of the test program's own: initdb into a temporary folder, the server as a child
// process listening only on a Unix socket in that folder, under a port number nobody else uses. As root
// (CI) the postgres programs run as nobody, since postgres refuses to run as root. One cluster serves the
// whole test program; each test takes a fresh database in it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef VOMBLE_PG_BINDIR
#define VOMBLE_PG_BINDIR "/usr/lib/postgresql/15/bin"
#endif

namespace rtest {

class PgCluster {
  public:
    static PgCluster& shared() {
        static PgCluster cluster;
        return cluster;
    }

    PgCluster() {
        // As root the cluster belongs to nobody, who must reach it: /tmp, whatever TMPDIR says. It also
        // keeps the socket's path well inside the 107 bytes a Unix socket name may have.
        const std::filesystem::path base =
            geteuid() == 0 ? std::filesystem::path("/tmp") : std::filesystem::temp_directory_path();
        std::string t = (base / "vomble-pg-XXXXXX").string();
        if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = t;
        if (geteuid() == 0 && chown(dir_.c_str(), kNobody, kNobody) != 0)
            throw std::runtime_error("chown " + dir_ + " failed");
        port_ = free_port();
        const int rc = run_and_wait({bin("initdb"), "-D", data(), "-U", "vomble", "--auth=trust", "-E",
                                     "UTF8", "--locale=C", "--no-sync", "--no-instructions"},
                                    dir_ + "/initdb.log");
        if (rc != 0) throw std::runtime_error("initdb failed, see " + dir_ + "/initdb.log");
        start();
    }

    ~PgCluster() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Starts the server and waits until it accepts connections.
    void start() {
        if (pid_ > 0) return;
        pid_ = spawn({bin("postgres"), "-D", data(), "-k", dir_, "-p", std::to_string(port_), "-c",
                      "listen_addresses=", "-c", "fsync=off", "-c", "full_page_writes=off", "-c",
                      "shared_buffers=32MB", "-c", "max_connections=200", "-c", "log_min_messages=fatal"},
                     dir_ + "/server.log");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (PQping(uri("postgres").c_str()) != PQPING_OK) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("postgres did not start, see " + dir_ + "/server.log");
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("postgres exited, see " + dir_ + "/server.log");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Fast shutdown: every client connection is cut, as when the database host goes away.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string uri(const std::string& db) const {
        return "postgresql:///" + db + "?host=" + dir_ + "&port=" + std::to_string(port_) + "&user=vomble";
    }

    // A new empty database, so every test starts clean; returns its URI.
    std::string fresh_database() {
        const std::string name = "t" + std::to_string(++databases_);
        exec("postgres", "CREATE DATABASE " + name);
        return uri(name);
    }

    // Runs one statement on its own connection and returns the first column of the first row ("" if none).
    std::string exec(const std::string& db, const std::string& sql) {
        return exec_uri(db.find("://") == std::string::npos ? uri(db) : db, sql);
    }
    static std::string exec_uri(const std::string& uri, const std::string& sql) {
        PGconn* c = PQconnectdb(uri.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            std::string e = PQerrorMessage(c);
            PQfinish(c);
            throw std::runtime_error("connect: " + e);
        }
        PGresult* r = PQexec(c, sql.c_str());
        const ExecStatusType st = PQresultStatus(r);
        std::string out;
        if (st == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0) out = PQgetvalue(r, 0, 0);
        const std::string err = PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(c);
        if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) throw std::runtime_error(sql + ": " + err);
        return out;
    }
    static std::int64_t number(const std::string& uri, const std::string& sql) {
        return std::stoll(exec_uri(uri, sql));
    }

    const std::string& dir() const { return dir_; }
    int port() const { return port_; }

  private:
    static constexpr uid_t kNobody = 65534;

    static std::string bin(const std::string& name) { return std::string(VOMBLE_PG_BINDIR) + "/" + name; }
    std::string data() const { return dir_ + "/data"; }

    static int free_port() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            close(s);
            throw std::runtime_error("no free port");
        }
        close(s);
        return ntohs(a.sin_port);
    }

    // Forks and execs `args` with output to `log`, as nobody when the test runs as root. The child gets
    // SIGQUIT (postgres' immediate shutdown) should the test program die first.
    pid_t spawn(const std::vector<std::string>& args, const std::string& log) const {
        std::fflush(nullptr);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
        }
        prctl(PR_SET_PDEATHSIG, SIGQUIT);  // after the uid change, which would clear it
        if (getppid() != parent) _exit(126);
        if (chdir(dir_.c_str()) != 0) _exit(126);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }

    int run_and_wait(const std::vector<std::string>& args, const std::string& log) const {
        const pid_t pid = spawn(args, log);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
    int databases_ = 0;
};

}  // namespace rtest
