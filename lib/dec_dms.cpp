// Coordinate texts: degrees-minutes-seconds and packed DDDMMSS.ss readers,
// degree writers, GEOREF letters and a rounding split of degrees.
#include "lib/geodesy.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Records a text error of decodeDMS at source line `line`; the message is
// built from a literal format at each call site.
void dms_error(const char* message, int line) {
  coord_error_set(1, "decodeDMS", message, COORD_CLASS_TEXT, COORD_CODE_TEXT, line, "dec_dms");
}

// A number as typed: sign, digits, point, exponent. Hexadecimal forms,
// infinities and NaN, which the standard conversion also accepts, are not
// coordinates.
bool plain_number(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p)
    if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '+' || *p == '-' || *p == 'e' ||
          *p == 'E'))
      return false;
  return true;
}

}  // namespace

const char* skip_blanks(const char* text) {
  if (text == nullptr) return nullptr;
  while (is_space(*text)) ++text;
  return *text == '\0' ? nullptr : text;
}

// Reads up to three numbers (degrees, minutes, seconds) and hemisphere
// letters. A letter may follow a number directly ("45S"): the scan resumes
// right after each number. A character that is neither a letter N, E, S, W
// nor the start of a number, a number written directly after another
// ("45-30", "45.5.3") and a fourth number fail the text.
int decodeDMS(const char* text, double* degrees) {
  const char* shown = text != nullptr ? text : "";
  char message[512];
  double sign = 1.0;
  double numbers[3] = {0.0, 0.0, 0.0};
  const char* number_start = nullptr;  // where the first number is written
  int count = 0;
  const char* p = shown;
  while ((p = skip_blanks(p)) != nullptr) {
    if (is_ascii_letter(*p)) {
      char letter = static_cast<char>(*p & ~0x20);
      if (letter == 'N' || letter == 'E') {
        sign = 1.0;
      } else if (letter == 'S' || letter == 'W') {
        sign = -1.0;
      } else {
        snprintf(message, sizeof message, "Unknown character (%c) encountered in string %s.", *p,
                 shown);
        dms_error(message, __LINE__);
        return 0;
      }
      ++p;
      continue;
    }
    char* end = nullptr;
    double value = strtod(p, &end);
    if (end == p || !plain_number(p, end) || !std::isfinite(value)) {
      snprintf(message, sizeof message, "Unknown character (%c) encountered in string %s.", *p,
               shown);
      dms_error(message, __LINE__);
      return 0;
    }
    if (count == 3) {
      snprintf(message, sizeof message, "More than three numbers found in string %s.", shown);
      dms_error(message, __LINE__);
      return 0;
    }
    if (value < 0) sign = -1.0;
    if (count == 0) number_start = p;
    numbers[count++] = std::fabs(value);
    p = end;
    // A number ends at a blank, a letter or the end of the text.
    if (*p != '\0' && !is_space(*p) && !is_ascii_letter(*p)) {
      snprintf(message, sizeof message, "Unknown character (%c) encountered in string %s.", *p,
               shown);
      dms_error(message, __LINE__);
      return 0;
    }
  }
  if (count == 0) {
    snprintf(message, sizeof message, "No numeric data found in string %s.", shown);
    dms_error(message, __LINE__);
    return 0;
  }
  if (count == 1) {
    // A single number whose last '.' stands more than 4 characters after
    // the number's first character is a packed DDDMMSS.ss value. Counted
    // from the number, not from the text, so that a hemisphere letter
    // written before it ("W 122.25") does not make a decimal value packed.
    const char* point = strrchr(number_start, '.');
    if (point != nullptr && point - number_start > 4) {
      packed_dms_to_deg(sign * numbers[0], degrees);
    } else {
      *degrees = sign * numbers[0];
    }
    return 1;
  }
  *degrees = sign * (numbers[0] + (numbers[1] + numbers[2] / 60.0) / 60.0);
  return 1;
}

void packed_dms_to_deg(double packed, double* degrees) {
  double x = std::fabs(packed);
  double d = std::trunc(x / 10000.0);
  double ms = (x - d * 10000.0) / 100.0;
  double m = std::trunc(ms);
  double value = d + m / 60.0 + (ms - m) / 36.0;
  *degrees = packed < 0 ? -value : value;
}

int deg_to_dms_text(double degrees, char* text, size_t text_size) {
  if (text_size == 0) return 0;
  text[0] = '\0';
  if (!std::isfinite(degrees)) return 0;
  double a = std::fabs(degrees);
  double d = std::trunc(a);
  double m = (a - d) * 60.0;
  if (m > 59.99995) {
    m = 0.0;
    d += 1.0;
  }
  double mm = std::trunc(m);
  double s = (m - mm) * 60.0;
  if (s > 59.99995) {
    s = 0.0;
    mm += 1.0;
  }
  if (degrees < 0) d = -d;
  int n = snprintf(text, text_size, "%.0lf %.0lf %.3lf", d, mm, s);
  if (n < 0 || static_cast<size_t>(n) >= text_size) {
    text[0] = '\0';
    return 0;
  }
  return 1;
}

void dms_hemisphere_text(int16_t kind, double radians, int32_t* degrees, int32_t* minutes,
                         double* seconds, char hemisphere[4]) {
  // Half a thousandth of a second, so that the seconds round up.
  double x = std::fabs(radians) * 180.0 / 3.14159 + 1.3888888888888888e-07;
  *degrees = trunc_long(x);
  double m = (x - *degrees) * 60.0;
  *minutes = trunc_long(m);
  *seconds = std::fabs((m - *minutes) * 60.0 - 0.0004999);
  const char* h;
  if (kind == 2)
    h = radians < 0 ? " W " : " E ";
  else
    h = radians < 0 ? " S " : " N ";
  memcpy(hemisphere, h, 4);
}

// Input record: latitude degrees, minutes, seconds, hundredths, hemisphere
// ('S' negative), then the same for the longitude ('W' negative). Output:
// longitude 15-degree letter, latitude 15-degree letter, longitude 1-degree
// letter, latitude 1-degree letter (character codes), longitude and latitude
// minutes in thousandths of a minute.
int georef_from_dms(const uint8_t in[10], int32_t out[6]) {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
  int32_t degree[2], minute[2];
  for (int k = 0; k < 2; ++k) {  // k 0 latitude, 1 longitude
    const uint8_t* f = in + 5 * k;
    int32_t sign = f[4] == (k == 0 ? 'S' : 'W') ? -1 : 1;
    // The shift by 90 or 180 degrees, carried in hundredths of a second.
    int64_t hundredths = sign * (((int64_t(f[0]) * 60 + f[1]) * 60 + f[2]) * 100 + f[3]) +
                         int64_t(k == 0 ? 90 : 180) * 360000;
    int64_t full_circle = int64_t(360) * 360000;
    hundredths = ((hundredths % full_circle) + full_circle) % full_circle;
    degree[k] = static_cast<int32_t>(hundredths / 360000);
    int32_t rest = static_cast<int32_t>(hundredths % 360000);
    int32_t minutes = rest / 6000, seconds = rest % 6000 / 100, hund = rest % 100;
    minute[k] = minutes * 1000 + (seconds * 100 + hund + 3) / 6;
  }
  out[0] = alphabet[degree[1] / 15];
  out[1] = alphabet[degree[0] / 15];
  out[2] = alphabet[degree[1] % 15];
  out[3] = alphabet[degree[0] % 15];
  out[4] = minute[1];
  out[5] = minute[0];
  return 0;
}

int16_t deg_to_dms_round(double degrees, int mode, int16_t* deg_out, int16_t* min_out,
                         int16_t* sec_out, int16_t* msec_out) {
  *deg_out = *min_out = *sec_out = *msec_out = 0;
  if (!(std::fabs(degrees) < 32767.0)) return 0;
  // Milliseconds of arc, and the unit each mode rounds to.
  int64_t t = static_cast<int64_t>(std::fabs(degrees) * 3600000.0 + 0.5);
  static const int64_t unit[8] = {3600000, 600000, 60000, 10000, 1000, 100, 10, 1};
  int64_t u = unit[mode <= 0 ? 0 : (mode >= 7 ? 7 : mode)];
  t = (t + u / 2) / u * u;
  if (t / 3600000 > 32767) t = int64_t(32767) * 3600000;
  *msec_out = static_cast<int16_t>(t % 1000);
  *sec_out = static_cast<int16_t>(t / 1000 % 60);
  *min_out = static_cast<int16_t>(t / 60000 % 60);
  int16_t d = static_cast<int16_t>(t / 3600000);
  *deg_out = degrees < 0 ? static_cast<int16_t>(-d) : d;
  return *deg_out;
}
