# The release date, KALVENA_RELEASE_DATE (YYYY-MM-DD), in the other forms the build needs:
#   release_year     2026, for the copyright lines
#   release_rfc5322  "Sun, 20 Dec 2026 00:00:00 +0000", for the package's changelog
#   release_epoch    seconds since 1970-01-01 at midnight UTC of that day: the package's
#                    SOURCE_DATE_EPOCH, every file's time in it
if(NOT KALVENA_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "KALVENA_RELEASE_DATE must be YYYY-MM-DD, not \"${KALVENA_RELEASE_DATE}\"")
endif()
set(release_year ${CMAKE_MATCH_1})
set(_release_day ${CMAKE_MATCH_3})
math(EXPR _month "${CMAKE_MATCH_2}") # 1 to 12
math(EXPR _day "${CMAKE_MATCH_3}")

# Counted from March, so that a leap day ends its year: the year before for January and February.
set(_year ${release_year})
if(_month LESS 3)
  math(EXPR _year "${_year} - 1")
  math(EXPR _from_march "${_month} + 9")
else()
  math(EXPR _from_march "${_month} - 3")
endif()
# Days from 0000-03-01 to the date, then from 1970-01-01 (day 719468 of that count).
math(EXPR _days "${_year} * 365 + ${_year} / 4 - ${_year} / 100 + ${_year} / 400 + (153 * ${_from_march} + 2) / 5 + ${_day} - 1 - 719468")
math(EXPR release_epoch "${_days} * 86400")
# 1970-01-01 was a Thursday.
math(EXPR _weekday "(${_days} + 4) % 7")

set(_weekdays Sun Mon Tue Wed Thu Fri Sat)
set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET _weekdays ${_weekday} _weekday_name)
math(EXPR _month_index "${_month} - 1")
list(GET _months ${_month_index} _month_name)
set(release_rfc5322 "${_weekday_name}, ${_release_day} ${_month_name} ${release_year} 00:00:00 +0000")
