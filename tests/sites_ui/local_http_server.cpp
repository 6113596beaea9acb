/*
 * Serves one fixed HTML page on a loopback port the system picks. Each connection buffers its
 * bytes until the header ends, then its request line is recorded and the socket gets the page and
 * is closed.
 */
#include "local_http_server.h"

#include <QTcpSocket>

LocalHttpServer::LocalHttpServer(QByteArray page, QObject* parent) : QObject(parent), page_(std::move(page)) {
  connect(&server_, &QTcpServer::newConnection, this, &LocalHttpServer::serve);
  // Port 0 lets the system choose; a failure shows only in listening().
  server_.listen(QHostAddress::LocalHost, 0);
}

void LocalHttpServer::serve() {
  // Takes every pending connection; the call returns null once none are left.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
      // Answer once the request's header is complete.
      const QByteArray received = socket->property("received").toByteArray() + socket->readAll();
      // A header can arrive over several reads, so the bytes gather in a property of the socket
      // until CRLF CRLF is seen.
      socket->setProperty("received", received);
      if (!received.contains("\r\n\r\n")) return;
      // The request line is everything up to the first CRLF, such as "GET /index.html?client
      // HTTP/1.1".
      requests_ << QString::fromLatin1(received.left(received.indexOf("\r\n")));
      socket->write(
          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
          "Content-Length: " +
          QByteArray::number(page_.size()) + "\r\n\r\n" + page_);
      socket->disconnectFromHost();
    });
  }
}
