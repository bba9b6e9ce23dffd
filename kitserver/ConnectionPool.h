#pragma once
// The database connections of one store, each used by one thread at a time:
// a request borrows one for as long as its lease lives and gives it back to
// the idle ones after. A connection is opened when none is idle; one that
// says it is broken (a cut database connection) is closed instead of kept,
// and a new one takes its place when next needed.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kitserver {

template <class Connection>
class ConnectionPool {
 public:
  using Opener = std::function<std::unique_ptr<Connection>()>;

  explicit ConnectionPool(Opener opener) : open(std::move(opener)) {}
  // Taken as the first idle one (the connection that set up the schema, say).
  void Add(std::unique_ptr<Connection> conn) {
    std::lock_guard lock(mutex);
    idle.push_back(std::move(conn));
  }
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  class Lease {
   public:
    Lease(ConnectionPool& p, std::unique_ptr<Connection> c) : pool(p), conn(std::move(c)) {}
    ~Lease() {
      if constexpr (requires(const Connection& c) { c.Broken(); }) {
        if (conn->Broken()) return;
      }
      std::lock_guard lock(pool.mutex);
      pool.idle.push_back(std::move(conn));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection* operator->() { return conn.get(); }
    Connection& operator*() { return *conn; }

   private:
    ConnectionPool& pool;
    std::unique_ptr<Connection> conn;
  };

  // Throws what opening a connection throws.
  Lease Borrow() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        auto conn = std::move(idle.back());
        idle.pop_back();
        return Lease(*this, std::move(conn));
      }
    }
    return Lease(*this, open());
  }

 private:
  Opener open;
  std::mutex mutex;
  std::vector<std::unique_ptr<Connection>> idle;
};

}  // namespace kitserver
