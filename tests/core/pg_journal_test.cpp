// The journal on a real PostgreSQL server, started for this test by
// tests/pg/with_server.sh: records reach it once however often they are sent,
// the roles the setup prints give exactly the rights they name, a server
// stopped mid-class loses nothing, and each thing that can be wrong with a
// server is told in its own words while the records wait.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <tuple>

#include "core_support.h"
#include "journal_queue.h"
#include "pg_journal_store.h"

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string address(const std::string& user, const std::string& database) {
    return "postgresql://" + user + "@" + env("QV_PG_HOST") + ":" + env("QV_PG_PORT") + "/" +
           database;
}

// Runs SQL as the server's superuser; what went wrong, or an empty text.
std::string superuserSql(const std::string& database, const std::string& sql) {
    PGconn* conn = PQconnectdb(address("postgres", database).c_str());
    std::string problem = PQstatus(conn) == CONNECTION_OK ? "" : PQerrorMessage(conn);
    if (problem.empty()) {
        PGresult* r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            problem = PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(conn);
    return problem;
}

qv::JournalRecord sampleRecord(const std::string& taker) {
    qv::JournalRecord r;
    r.takenAtUnix = 1767225600;
    r.takenAt = "2026-01-01T03:00:00+03:00";
    r.taker = taker;
    r.computer = "class-07";
    r.testFile = "test.tst";
    r.testTitle = "Проверка";
    r.testSha256 = std::string(64, 'a');
    r.answers = "123";
    r.total = 3;
    r.range = "=3-4";
    r.resultLine = "Хорошо";
    return r;
}

// The run identifiers the server holds, read as its superuser.
std::multiset<std::string> takersOnServer(const std::string& database) {
    qv::ServerJournal reader(address("postgres", database));
    std::multiset<std::string> takers;
    for (const auto& r : reader.readAll().records) takers.insert(r.taker);
    return takers;
}

void run(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct ProblemCase {
    const char* name;
    std::string target;
    std::string told;  // a part of the message
};

TEST(ServerJournal, RecordsArriveOnceWithTheRightsGivenAndWaitWhileTheServerCannotTakeThem) {
    if (env("QV_PG_PORT").empty()) GTEST_SKIP() << "run through tests/pg/with_server.sh";
    qvtest::TempFolder dir;
    const std::string pgpass = dir.file("pgpass");
    const std::string hostPort = env("QV_PG_HOST") + ":" + env("QV_PG_PORT") + ":*:";
    qvtest::writeBytes(pgpass, hostPort + "postgres:" + env("QV_PG_PASSWORD") + "\n" + hostPort +
                                   "quorvane_add:add-secret\n" + hostPort +
                                   "quorvane_read:read-secret\n" + hostPort +
                                   "quorvane_wrong:not-its-password\n");
    ::chmod(pgpass.c_str(), 0600);
    ::setenv("PGPASSFILE", pgpass.c_str(), 1);

    ASSERT_EQ(superuserSql("postgres", "CREATE DATABASE journal"), "");
    ASSERT_EQ(superuserSql("postgres", "CREATE DATABASE bare"), "");
    ASSERT_EQ(superuserSql("postgres", "CREATE DATABASE newer"), "");
    qv::ServerJournal admin(address("postgres", "journal"));
    ASSERT_EQ(admin.setup(), "");
    ASSERT_EQ(admin.setup(), "") << "setup is safe to run again";
    // The roles exactly as the setup prints them, with their passwords.
    ASSERT_EQ(superuserSql("journal", qv::serverRolesSql(admin.databaseName()) +
                                          "ALTER ROLE quorvane_add PASSWORD 'add-secret';"
                                          "ALTER ROLE quorvane_read PASSWORD 'read-secret';"
                                          "CREATE ROLE quorvane_wrong LOGIN PASSWORD 'other';"
                                          "CREATE ROLE quorvane_nopass LOGIN PASSWORD 'x';"),
              "");

    // A pupil's computer: records go through the queue, each kept once
    // however often it is sent.
    const std::string pupil = address("quorvane_add", "journal");
    qv::JournalQueue queue(dir.file("data/quorvane/queue.sqlite"));
    const std::string names[] = {"Аня «Ф»", "O'Brien'); DROP TABLE quorvane.runs; --", "😀 emoji",
                                 "$1 \\ \"\""};
    for (const auto& name : names) ASSERT_EQ(queue.add(pupil, sampleRecord(name)), "");
    EXPECT_EQ(queue.waiting(), 4u);
    qv::DrainReport report = queue.drain(3);
    EXPECT_EQ(report.problem, "");
    EXPECT_EQ(report.sent, 4u);
    EXPECT_EQ(queue.waiting(), 0u);
    EXPECT_EQ(queue.drain(3).sent, 0u);
    qv::ServerJournal pupilServer(pupil);
    const std::vector<qv::QueuedRecord> twice = {{qv::newRunId(), sampleRecord("дважды")}};
    EXPECT_EQ(pupilServer.send(twice), "");
    EXPECT_EQ(pupilServer.send(twice), "") << "a record sent again is no error";
    EXPECT_EQ(takersOnServer("journal"),
              std::multiset<std::string>({names[0], names[1], names[2], names[3], "дважды"}));

    // What each role may do: the pupil's adds but does not read; the
    // teacher's reads every field back but adds nothing.
    std::string told;
    EXPECT_EQ(pupilServer.check(&told), "");
    EXPECT_NE(told.find("может только добавлять"), std::string::npos) << told;
    EXPECT_NE(pupilServer.readAll().folderProblem.find("нет прав"), std::string::npos);
    qv::ServerJournal teacher(address("quorvane_read", "journal"));
    EXPECT_EQ(teacher.check(&told), "");
    EXPECT_NE(told.find("Записей на сервере: 5"), std::string::npos) << told;
    const qv::JournalContents read = teacher.readAll();
    ASSERT_EQ(read.records.size(), 5u);
    const qv::JournalRecord& first = read.records[0];
    const qv::JournalRecord expected = sampleRecord(first.taker);
    EXPECT_EQ(std::tie(first.takenAt, first.takenAtUnix, first.computer, first.testFile,
                       first.testTitle, first.testSha256, first.answers, first.total, first.outcome,
                       first.range, first.resultLine),
              std::tie(expected.takenAt, expected.takenAtUnix, expected.computer, expected.testFile,
                       expected.testTitle, expected.testSha256, expected.answers, expected.total,
                       expected.outcome, expected.range, expected.resultLine));
    EXPECT_NE(teacher.send({{qv::newRunId(), sampleRecord("учитель")}}).find("нет прав"),
              std::string::npos);

    // The server stopped mid-class: records wait, a send gives up quickly,
    // and once the server is back each arrives once.
    run(env("QV_PG_STOP"));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(queue.add(pupil, sampleRecord("пока сервер стоит " + std::to_string(i))), "");
    const auto before = std::chrono::steady_clock::now();
    report = queue.drain(3);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
    EXPECT_NE(report.problem.find("недоступен"), std::string::npos) << report.problem;
    EXPECT_EQ(report.waiting, 5u);
    run(env("QV_PG_START"));
    report = queue.drain(3);
    EXPECT_EQ(report.problem, "");
    EXPECT_EQ(report.sent, 5u);
    EXPECT_EQ(queue.drain(3).sent, 0u);
    const std::multiset<std::string> takers = takersOnServer("journal");
    EXPECT_EQ(takers.size(), 10u);
    EXPECT_EQ(std::set<std::string>(takers.begin(), takers.end()).size(), 10u);

    // Tables of a newer program are neither written nor changed.
    ASSERT_EQ(qv::ServerJournal(address("postgres", "newer")).setup(), "");
    ASSERT_EQ(superuserSql("newer", "UPDATE quorvane.schema_version SET version = 99"), "");
    EXPECT_NE(qv::ServerJournal(address("postgres", "newer")).setup().find("более новой версией"),
              std::string::npos);

    const std::string closedPort = "postgresql://postgres@127.0.0.1:1/journal";
    const ProblemCase cases[] = {
        {"wrong password", address("quorvane_wrong", "journal"), "не принял пароль"},
        {"no password", address("quorvane_nopass", "journal"), "требует пароль"},
        {"missing database", address("postgres", "nowhere"), "нет базы данных «nowhere»"},
        {"no tables", address("postgres", "bare"), "нет таблиц журнала"},
        {"newer tables", address("postgres", "newer"), "более новой версией"},
        {"nobody listening", closedPort, "недоступен"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::JournalQueue waiting(dir.file(std::string("queues/") + c.name + ".sqlite"));
        ASSERT_EQ(waiting.add(c.target, sampleRecord(c.name)), "");
        report = waiting.drain(3);
        EXPECT_NE(report.problem.find(c.told), std::string::npos) << report.problem;
        EXPECT_EQ(report.waiting, 1u) << "nothing is lost";
        EXPECT_NE(qv::ServerJournal(c.target).check().find(c.told), std::string::npos);
    }
    // A password is never kept, not even in the queue.
    EXPECT_NE(queue.add("postgresql://postgres:secret@127.0.0.1/journal", sampleRecord("x"))
                  .find("Пароль не пишут"),
              std::string::npos);
    EXPECT_EQ(queue.waiting(), 0u);
    EXPECT_EQ(takersOnServer("journal").size(), 10u);
}

// The address the journal window makes of its fields reads back as those
// fields, whatever they hold.
TEST(ServerJournal, AnAddressReadsBackAsItsFields) {
    const qv::ServerAddress cases[] = {
        {"db.school.lan", "", "quorvane", "quorvane_add", "prefer"},
        {"10.0.0.5", "6432", "журнал 7", "учитель@школа", "verify-full"},
        {"::1", "5433", "a/b?c=d#e", "o'neil:x", ""},
    };
    for (const auto& c : cases) {
        const std::string text = qv::serverAddressText(c);
        SCOPED_TRACE(text);
        EXPECT_TRUE(qv::isServerJournal(text));
        EXPECT_EQ(qv::serverAddressProblem(text), "");
        const qv::ServerAddress back = qv::serverAddressFields(text);
        EXPECT_EQ(std::tie(back.host, back.port, back.database, back.user, back.sslMode),
                  std::tie(c.host, c.port, c.database, c.user, c.sslMode));
    }
}

}  // namespace
