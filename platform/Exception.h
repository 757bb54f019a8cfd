#pragma once
// The error class of the program: every failure that a handler raises is an Exception or derives
// from it, and carries the text that the error box shows.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}
    const std::string& Message() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
