// LocalHttpServer: a one-page HTTP/1.1 server on 127.0.0.1 (a port of the
// system's choosing) for the web view tests. It answers every request with
// the same HTML page and closes the connection; it keeps the request lines.
// Runs on the main thread's event loop.
#pragma once
#include <QByteArray>
#include <QStringList>
#include <QTcpServer>

class LocalHttpServer : public QObject {
  Q_OBJECT

 public:
  explicit LocalHttpServer(QByteArray page, QObject* parent = nullptr);

  bool listening() const { return server_.isListening(); }
  int port() const { return server_.serverPort(); }
  // "GET /index.html?client HTTP/1.1", ... in arrival order.
  const QStringList& requestLines() const { return requests_; }

 private:
  void serve();

  QTcpServer server_;
  QByteArray page_;
  QStringList requests_;
};
