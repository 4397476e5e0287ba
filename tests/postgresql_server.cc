// The tests' PostgreSQL server, started on first use.
#include "postgresql_server.h"

#include <filesystem>
#include <memory>
#include <set>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char USER[] = "ark";

// Member order matters: the constructor body needs dir and as_postgres set, and dir, destroyed
// after the destructor's body, outlasts the server running in it.
struct Server {
    ScratchDir dir;
    bool as_postgres = geteuid() == 0;
    std::set<std::string> databases;

    Server()
    {
        // The folder stays open to the server's own user only where it
        // runs as "postgres".
        if (as_postgres)
            fs::permissions(dir.path, fs::perms::all);
        ProgramRun made = as_server_user(INITDB, {"-D", data(), "-A", "trust", "-U", USER, "-E", "UTF8",
                                                  "--locale=C.UTF-8", "--no-sync"});
        if (made.status != 0)
            ADD_FAILURE() << "initdb: " << made.console;
        // -w waits until the server accepts connections, so the first psql call can connect. The
        // socket goes into dir, where psql() looks for it.
        ProgramRun started = as_server_user(PG_CTL, {"-D", data(), "-l", dir.file("server.log"), "-w", "-o",
                                                     "-k " + dir.path.string() + " -c listen_addresses='' -F",
                                                     "start"});
        if (started.status != 0)
            ADD_FAILURE() << "pg_ctl start: " << started.console << read_file(dir.file("server.log"));
    }

    // An immediate stop skips the final checkpoint, as the data is thrown away; -w holds back the
    // folder's removal until the server has gone.
    ~Server() { as_server_user(PG_CTL, {"-D", data(), "-m", "immediate", "-w", "stop"}); }

    std::string data() const { return dir.file("data"); }

    ProgramRun as_server_user(const std::string& program, std::vector<std::string> arguments) const
    {
        if (!as_postgres)
            return run_program(program, arguments, dir.file("console"));
        // Arguments {"-D", x} become -u postgres -- program -D x; the "--" keeps runuser from
        // reading -D as its own option.
        arguments.insert(arguments.begin(), {"-u", "postgres", "--", program});
        return run_program("/usr/sbin/runuser", arguments, dir.file("console"));
    }

    ProgramRun psql(const std::string& database, std::vector<std::string> arguments, bool stop_at_error = true) const
    {
        if (stop_at_error)
            arguments.insert(arguments.begin(), {"-v", "ON_ERROR_STOP=1"});
        arguments.insert(arguments.begin(), {"-X", "-q", "-h", dir.path.string(), "-U", USER, "-d", database});
        return run_program(PSQL, arguments, dir.file("psql-console"));
    }

    void make_database(const std::string& database)
    {
        // The name is recorded before the creation, so a failed one is reported once and not tried
        // again. It goes into the SQL unquoted, which folds capitals, while -d takes it literally:
        // use plain lower-case names.
        if (databases.insert(database).second) {
            ProgramRun made = psql("postgres", {"-c", "CREATE DATABASE " + database});
            EXPECT_EQ(made.status, 0) << made.console;
        }
    }
};

Server& server()
{
    static Server running;
    return running;
}

}  // namespace

ProgramRun load_into_postgresql(const std::string& database, const std::string& script, bool stop_at_error)
{
    server().make_database(database);
    return server().psql(database, {"-f", script}, stop_at_error);
}

std::vector<nlohmann::json> postgresql_query(const std::string& database, const std::string& sql)
{
    server().make_database(database);
    ScratchDir out;
    // The query becomes a subquery, so it must not end in a semicolon. SELECT 1 AS n gives
    // [{"n":1}], one object; no rows make json_agg null, which coalesce turns into an empty array.
    ProgramRun run = server().psql(database, {"-A", "-t", "-o", out.file("rows"), "-c",
                                              "SELECT coalesce(json_agg(q), '[]') FROM (" + sql + ") q"});
    EXPECT_EQ(run.status, 0) << sql << ": " << run.console;
    // EXPECT_EQ does not stop the function, and parsing missing output would throw.
    if (run.status != 0)
        return {};
    return nlohmann::json::parse(read_file(out.file("rows"))).get<std::vector<nlohmann::json>>();
}
