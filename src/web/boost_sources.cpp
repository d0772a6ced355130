// The compiled parts of Boost.Asio and Beast, built once here instead of inline in every source
// that uses them (BOOST_ASIO_SEPARATE_COMPILATION and BOOST_BEAST_SEPARATE_COMPILATION are set
// for morvane_web and whatever links it).
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
