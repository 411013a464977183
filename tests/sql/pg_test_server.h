#pragma once

// Where the tests' PostgreSQL server listens: read from the file that the fixture's
// start script writes, named by TESSOMAR_PG_ENV (see cmake/postgresql_fixture.cmake).

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessomar::testing {

struct TPgTestServer {
    std::string Host;
    int Port = 0;
    std::string User;
    std::string Password;
    std::string Database;

    // The server, or nothing when the tests run outside ctest's fixture.
    static std::optional<TPgTestServer> Find()
    {
        const char* path = std::getenv("TESSOMAR_PG_ENV");
        std::ifstream file(path ? path : "");
        if (!file) {
            return std::nullopt;
        }
        std::map<std::string, std::string> values;
        for (std::string line; std::getline(file, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) {
                values[line.substr(0, eq)] = line.substr(eq + 1);
            }
        }
        return TPgTestServer{values["TESSOMAR_PG_HOST"], std::stoi(values["TESSOMAR_PG_PORT"]),
                             values["TESSOMAR_PG_USER"], values["TESSOMAR_PG_PASSWORD"],
                             values["TESSOMAR_PG_DATABASE"]};
    }

    // The options that name this server on a tool's command line (the password goes in
    // TESSOMAR_PASSWORD).
    std::vector<std::string> CommandLine() const
    {
        return {"--dbtype",           "postgresql", "--host", Host,         "--port",
                std::to_string(Port), "--user",     User,     "--database", Database};
    }

    // Points a connection component at this server.
    template <class TConnection>
    void Configure(TConnection& connection) const
    {
        connection.Protocol = "postgresql";
        connection.HostName = Host;
        connection.Port = Port;
        connection.User = User;
        connection.Password = Password;
        connection.Database = Database;
    }
};

}  // namespace tessomar::testing
