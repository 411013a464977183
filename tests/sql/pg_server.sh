#!/usr/bin/env bash
# Starts or stops the throwaway PostgreSQL server the tests use.
#   pg_server.sh start STATE_DIR   initdb into a fresh temporary folder, start on a free
#                                  port of 127.0.0.1 with scram-sha-256 password login,
#                                  write STATE_DIR/pg.env
#   pg_server.sh stop STATE_DIR    stop the server and remove its folder
# pg.env holds KEY=VALUE lines: TESSOMAR_PG_HOST, TESSOMAR_PG_PORT, TESSOMAR_PG_USER,
# TESSOMAR_PG_PASSWORD, TESSOMAR_PG_DATABASE (the password is made anew on each start).
# initdb refuses to run as root, so under root the server runs as the postgres system
# user; the cluster lives under /tmp so that user can reach it wherever the build is.
set -euo pipefail

action=${1:?usage: pg_server.sh start|stop STATE_DIR}
state_dir=${2:?usage: pg_server.sh start|stop STATE_DIR}
env_file=$state_dir/pg.env
cluster_file=$state_dir/cluster_dir

bin_dir=${PG_BIN_DIR:-}
if [ -z "$bin_dir" ]; then
    bin_dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
fi
if [ ! -x "$bin_dir/initdb" ]; then
    echo "pg_server.sh: no PostgreSQL server binaries found (set PG_BIN_DIR)" >&2
    exit 1
fi

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
    as_owner=(runuser -u postgres --)
fi

stop_server() {
    [ -f "$cluster_file" ] || return 0
    local cluster
    cluster=$(cat "$cluster_file")
    if [ -d "$cluster/data" ]; then
        "${as_owner[@]}" "$bin_dir/pg_ctl" stop -D "$cluster/data" -m fast -w >/dev/null 2>&1 || true
    fi
    rm -rf "$cluster"
    rm -f "$cluster_file" "$env_file"
}

start_server() {
    stop_server
    mkdir -p "$state_dir"
    local cluster user=tessomar_test password
    cluster=$(mktemp -d /tmp/tessomar-pg.XXXXXX)
    echo "$cluster" > "$cluster_file"
    password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    printf '%s\n' "$password" > "$cluster/pwfile"
    chmod 700 "$cluster"
    chmod 600 "$cluster/pwfile"
    if [ ${#as_owner[@]} -gt 0 ]; then
        chown -R postgres: "$cluster"
    fi
    "${as_owner[@]}" "$bin_dir/initdb" -D "$cluster/data" -U "$user" --pwfile="$cluster/pwfile" \
        --auth=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$cluster/initdb.log" 2>&1 || {
        cat "$cluster/initdb.log" >&2
        exit 1
    }
    rm -f "$cluster/pwfile"
    # Durability is not needed for a server thrown away after the run. The options
    # stay on one line: pg_ctl passes them through a shell command line.
    local server_options="-c listen_addresses=127.0.0.1 -c unix_socket_directories=''"
    server_options+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    # A random port; pg_ctl -w fails when it is taken, and another is tried.
    local port attempt
    for attempt in $(seq 1 20); do
        port=$((20000 + RANDOM % 40000))
        if "${as_owner[@]}" "$bin_dir/pg_ctl" start -D "$cluster/data" -w -t 60 \
            -l "$cluster/server.log" \
            -o "$server_options -c port=$port" >/dev/null; then
            (
                umask 077
                cat > "$env_file" <<ENV
TESSOMAR_PG_HOST=127.0.0.1
TESSOMAR_PG_PORT=$port
TESSOMAR_PG_USER=$user
TESSOMAR_PG_PASSWORD=$password
TESSOMAR_PG_DATABASE=postgres
ENV
            )
            echo "PostgreSQL started on 127.0.0.1:$port ($cluster)"
            return 0
        fi
    done
    echo "pg_server.sh: the server did not start; its log:" >&2
    cat "$cluster/server.log" >&2 || true
    exit 1
}

case "$action" in
    start) start_server ;;
    stop) stop_server ;;
    *) echo "usage: pg_server.sh start|stop STATE_DIR" >&2; exit 2 ;;
esac
