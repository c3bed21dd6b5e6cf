#include "app/panels/ModelDateText.h"

#include <cstdio>

namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

}  // namespace

std::string FormatModelDateTime(const ModelDateTime& date) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", date.year, date.month, date.day, date.hour, date.minute);
  return text;
}

std::optional<ModelDateTime> ParseModelDateTime(const std::string& text) {
  ModelDateTime date;
  int consumed = 0;
  if (std::sscanf(text.c_str(), " %4d - %2d - %2d %2d : %2d %n", &date.year, &date.month, &date.day, &date.hour,
                  &date.minute, &consumed) != 5 ||
      static_cast<size_t>(consumed) != text.size())
    return std::nullopt;
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > daysInMonth(date.year, date.month) || date.hour < 0 || date.hour > 23 || date.minute < 0 ||
      date.minute > 59)
    return std::nullopt;
  return date;
}
