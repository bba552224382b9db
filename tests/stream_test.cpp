// Stream buffers and streams: growth, byte and word records, newline
// translation, string and null streams, line and word input, positions,
// ports and their buffering, closed streams, designators, the collector's
// flush of a dropped stream, and the standard streams of start-up.
#include <cstdio>
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/io/print.h"
#include "kern/io/stream.h"
#include "kern/io/streambuf.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

LispObject str(const char* text) { return make_string_copy(text); }
// Passes the size along with the pointer, so the Lisp string's length comes from the C++ string
// and not from a search for a terminator.
LispObject str(const std::string& text) { return make_string_copy(text.data(), static_cast<std::int32_t>(text.size())); }
LispObject num(std::int32_t v) { return make_fixnum(v); }

// The bytes a string output stream holds, taken out of it.
std::string taken(LispObject s) { return text_of(get_output_stream_string(s)); }

// A string input stream over text.
LispObject input_over(const std::string& text) {
  LispObject s = str(text);
  return make_string_input_stream(s, 0, string_length(s));
}

// The length of the string behind the output buffer, which is its capacity. It says nothing about
// how many bytes are waiting in it.
std::int32_t buffer_length(LispObject s) { return string_length(streambuf_string(stream_node(s)->out_buf)); }

// ---- stream buffers ------------------------------------------------------------------

TEST(Streambuf, GrowthRuleRoundsLargeSizesToWholePages) {
  struct Case {
    std::int32_t n, size;
  };
  // Below 1000 a size is kept as it is. From 1000 on it is rounded up to 1006 plus a multiple of
  // 1024: 1007 gives 1006 + 1024 = 2030, and 2031 just misses that and gives 1006 + 2 * 1024 =
  // 3054. The case 1106 is a full default buffer of 1006 plus a step of 100.
  for (Case c : {Case{0, 0}, Case{100, 100}, Case{999, 999}, Case{1000, 1006}, Case{1006, 1006}, Case{1007, 2030},
                 Case{1106, 2030}, Case{2031, 3054}})
    EXPECT_EQ(streambuf_growth_size(c.n), c.size) << c.n;
}

TEST(Streambuf, NewStreambufSizesAndArgumentChecks) {
  LispObject sb = call("new-streambuf");
  EXPECT_TRUE(streambufp(sb));
  EXPECT_EQ(string_length(streambuf_string(sb)), 1006);
  EXPECT_EQ(streambuf_limit(sb), 1006);
  EXPECT_EQ(streambuf_position(sb), 0);
  // An explicit nil means the default size, while an explicit 0 is a real size and gives a buffer
  // with no room at all.
  EXPECT_EQ(streambuf_limit(call("new-streambuf", {NIL})), 1006);
  EXPECT_EQ(streambuf_limit(call("new-streambuf", {num(0)})), 0);
  EXPECT_LISP_ERROR(call("new-streambuf", {num(-1)}), "bad argument value: non-negative: -1");
  EXPECT_LISP_ERROR(call("new-streambuf", {T}), "bad argument type: fixnump: T");
  EXPECT_LISP_ERROR(call("streambuf-position", {num(5)}), "bad argument type: streambufp 5");
  // With a start position of 0, rfind can match only at the front, so this tests the prefix and
  // leaves the address after it open.
  EXPECT_EQ(printed(sb).rfind("#<streambuf @", 0), 0u) << printed(sb);
}

// In the argument list T and nil are switches, not data: T turns the range check on for the values
// after it, nil turns it off again. Values are stored one by one from the left, so a refused value
// leaves the earlier ones in place.
TEST(Streambuf, PutBytesChecksRangeOnlyWhenSwitchedOn) {
  LispObject sb = call("new-streambuf", {num(10)});
  // Later calls may allocate and so run the collector. The guard keeps the buffer reachable until
  // the end of the scope, although this local is the sole holder.
  GcProtect gp(sb);
  EXPECT_LISP_ERROR(call("streambuf-put-bytes", {sb, num(1), num(2), T, num(300)}),
                    "bad argument value: does not fit in byte: 300");
  EXPECT_EQ(streambuf_position(sb), 2);  // the bytes before the refused one are in
  call("_streambuf-reset", {sb});
  // Unchecked values are cut to their low byte, and the answer is the last byte as stored: 300 -
  // 256 = 44.
  EXPECT_EQ(call("streambuf-put-bytes", {sb, num(1), num(2), num(300)}), num(44));
  EXPECT_EQ(call("streambuf-byte", {sb, num(2)}), num(44));
  // nil switches the check off again.
  EXPECT_EQ(call("streambuf-put-bytes", {sb, T, num(7), NIL, num(-1)}), num(255));
  EXPECT_EQ(call("streambuf-put-bytes", {sb}), NIL);
  EXPECT_EQ(call("streambuf-put-bytes", {sb, T}), NIL);
  // Three bytes from the call after the reset, then 7 and 255. The two calls that carry no byte
  // return nil and leave the position alone.
  EXPECT_EQ(streambuf_position(sb), 5);
}

TEST(Streambuf, PutBytesOnAFullBufferGrowsFirst) {
  LispObject sb = call("new-streambuf");
  GcProtect gp(sb);
  // Puts the position on the last cell of the 1006. The next byte fills that cell without growth,
  // and the one after it finds the buffer full.
  call("streambuf-position<-", {sb, num(1005)});
  call("streambuf-put-bytes", {sb, num(9)});
  EXPECT_EQ(streambuf_limit(sb), 1006);
  // A mark in the first cell, to show below that growth carries over the old contents. The value
  // comes before the index in the argument list.
  call("streambuf-byte<-", {sb, num(65), num(0)});
  call("streambuf-put-bytes", {sb, num(10)});
  // 1006 bytes plus the step of 100 asks for 1106, which the growth rule rounds up to 2030.
  EXPECT_EQ(streambuf_limit(sb), 2030);
  EXPECT_EQ(string_length(streambuf_string(sb)), 2030);
  EXPECT_EQ(call("streambuf-byte", {sb, num(0)}), num(65));  // the old bytes moved along
  EXPECT_EQ(call("streambuf-byte", {sb, num(1005)}), num(9));
  EXPECT_EQ(call("streambuf-byte", {sb, num(1006)}), num(10));
}

TEST(Streambuf, IndexedBytesAndWordsStayBelowTheLimit) {
  LispObject sb = call("new-streambuf", {num(4)});
  GcProtect gp(sb);
  // A word keeps its low 16 bits, so 0x12345 is stored and returned as 0x2345. The low byte 0x45
  // goes to index 2 and the high byte 0x23 to index 3.
  EXPECT_EQ(call("streambuf-word<-", {sb, num(0x12345), num(2)}), num(0x2345));
  EXPECT_EQ(call("streambuf-byte", {sb, num(2)}), num(0x45));
  EXPECT_EQ(call("streambuf-byte", {sb, num(3)}), num(0x23));
  EXPECT_EQ(call("streambuf-word", {sb, num(2)}), num(0x2345));
  EXPECT_EQ(call("streambuf-byte<-", {sb, num(-2), num(0)}), num(254));
  EXPECT_EQ(call("streambuf-position<-", {sb, num(3)}), num(3));
  EXPECT_EQ(streambuf_position(sb), 3);
  struct Case {
    const char* fn;
    std::vector<LispObject> extra;
  };
  // With a limit of 4, a word at index 3 would need a byte at index 4, so it is refused although a
  // single byte there is fine. Setting the position to the limit itself is refused too.
  for (Case c : {Case{"streambuf-word<-", {num(1), num(3)}}, Case{"streambuf-word", {num(3)}},
                 Case{"streambuf-byte", {num(4)}}, Case{"streambuf-byte<-", {num(1), num(-1)}},
                 Case{"streambuf-position<-", {num(4)}}}) {
    std::vector<LispObject> args{sb};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // In these cases the offending index is the last argument, so its printed form completes the
    // expected message.
    std::string index = printed(c.extra.back());
    EXPECT_LISP_ERROR(call(c.fn, args), "bad argument value: streambuf position: " + index) << c.fn;
  }
}

TEST(Streambuf, PutWordAppendsLittleEndianAndGrows) {
  LispObject sb = call("new-streambuf", {num(3)});
  GcProtect gp(sb);
  // The return value is the argument as given, not the stored word: 0x10203 comes back whole
  // below, though two bytes of it are kept.
  EXPECT_EQ(call("streambuf-put-word", {sb, num(513)}), num(513));
  EXPECT_EQ(call("streambuf-put-word", {sb, num(0x10203)}), num(0x10203));  // one byte left: grows by 100
  EXPECT_EQ(streambuf_limit(sb), 103);
  EXPECT_EQ(streambuf_position(sb), 4);
  // 513 is 2 * 256 + 1 and gives the bytes 1, 2. From 0x10203 the low word 0x0203 remains and
  // gives 3, 2. Taking the text also sets the position back to 0.
  EXPECT_EQ(text_of(streambuf_take(sb)), std::string("\x01\x02\x03\x02", 4));
  EXPECT_EQ(streambuf_position(sb), 0);
  // The extra T asks for the range check. Without it, a value that is too large is cut down
  // silently, as 0x10203 was above.
  EXPECT_LISP_ERROR(call("streambuf-put-word", {sb, num(65536), T}), "bad argument value: does not fit in word: 65536");
  EXPECT_LISP_ERROR(call("streambuf-put-word", {sb, num(-1), T}), "bad argument value: does not fit in word: -1");
}

TEST(Streambuf, PutStringTakesARangeOfTheString) {
  struct Case {
    LispObject start, count;
    const char* appended;
  };
  // A nil start means 0 and a nil count means the rest of the string. A count that is too large is
  // cut: from position 2 of 6 characters, 9 becomes 4. A start equal to the length is valid and
  // appends nothing, while 7 is refused below.
  for (Case c : {Case{num(2), num(3), "cde"}, Case{num(2), NIL, "cdef"}, Case{NIL, NIL, "abcdef"},
                 Case{num(2), num(9), "cdef"}, Case{num(6), NIL, ""}}) {
    LispObject sb = call("new-streambuf", {num(2)});  // too small: grows
    GcProtect gp(sb);
    LispObject n = call("streambuf-put-string", {sb, str("abcdef"), c.start, c.count});
    // The answer is the number of characters appended, after the count has been cut, not the count
    // that was asked for.
    EXPECT_EQ(n, num(static_cast<std::int32_t>(std::string(c.appended).size())));
    EXPECT_EQ(text_of(streambuf_take(sb)), c.appended);
  }
  LispObject sb = call("new-streambuf");
  GcProtect gp(sb);
  EXPECT_LISP_ERROR(call("streambuf-put-string", {sb, str("abcdef"), num(7)}),
                    "bad argument value: string position out of range: 7");
  EXPECT_LISP_ERROR(call("streambuf-put-string", {sb, str("abcdef"), num(0), num(-1)}),
                    "bad argument value: non-negative: -1");
  EXPECT_LISP_ERROR(call("streambuf-put-string", {sb, num(1)}), "bad argument type: stringp 1");
}

// At this level a full buffer does not grow. The call answers -2 and leaves the buffer unchanged,
// so the caller has to make room and try again.
TEST(Streambuf, PutCharTranslatesNewlineAndNeedsRoomForThePair) {
  LispObject sb = make_streambuf(make_dynamic_string(4));
  GcProtect gp(sb);
  EXPECT_EQ(streambuf_put_char(sb, 'a'), 'a');
  EXPECT_EQ(streambuf_put_char(sb, '\r'), '\r');
  EXPECT_EQ(streambuf_put_char(sb, '\n'), '\n');  // after a carriage return: newline alone
  EXPECT_EQ(streambuf_position(sb), 3);
  EXPECT_EQ(streambuf_put_char(sb, '\n'), -2);  // one byte left is not enough
  EXPECT_EQ(streambuf_position(sb), 3);
  // One byte is free, which is too little for a newline pair but enough for a single character.
  // After it the buffer is full, and even 'b' is refused.
  EXPECT_EQ(streambuf_put_char(sb, 200), 200);
  EXPECT_EQ(streambuf_put_char(sb, 'b'), -2);
  EXPECT_EQ(text_of(streambuf_take(sb)), "a\r\n\xc8");
  EXPECT_EQ(streambuf_put_char(sb, '\n'), '\n');  // at the start: a carriage return first
  EXPECT_EQ(text_of(streambuf_take(sb)), "\r\n");
}

TEST(Streambuf, ALentLiteralIsNotWrittenInto) {
  LispObject sb = call("new-streambuf", {num(4)});
  GcProtect gp(sb);
  LispObject literal = make_static_string("abc");
  // A reset with a string argument makes that string the buffer's storage and its length the new
  // limit, here 3 in place of 4.
  call("_streambuf-reset", {sb, literal});
  EXPECT_EQ(streambuf_limit(sb), 3);
  EXPECT_EQ(call("streambuf-byte", {sb, num(1)}), num('b'));
  EXPECT_LISP_ERROR(call("streambuf-byte<-", {sb, num(1), num(1)}), "static string can't be changed: \"abc\"");
  EXPECT_LISP_ERROR(call("streambuf-put-bytes", {sb, num(1)}), "static string can't be changed: \"abc\"");
  // Both refused writes must have failed before touching the characters, since the buffer works on
  // the literal itself.
  EXPECT_EQ(text_of(literal), "abc");
}

// ---- string output ---------------------------------------------------------------------

TEST(StringStreams, NewlineBecomesCarriageReturnAndNewline) {
  LispObject s = make_string_output_stream();
  GcProtect gp(s);
  for (int c : {'a', '\n', 'b'}) call("write-char", {num(c), s});
  // Positions count bytes after translation: 'a', the pair for the newline, and 'b' make 4,
  // although three characters were written.
  EXPECT_EQ(call("_ostream-position", {s}), num(4));
  EXPECT_EQ(text_of(call("get-output-stream-string", {s})), "a\r\nb");
  // Taking the text empties the stream, so a second take with nothing written between gives an
  // empty string.
  EXPECT_EQ(text_of(call("get-output-stream-string", {s})), "");
  // A raw newline is not a carriage return, so the next newline gets one.
  call("write-byte", {num(10), s});
  call("write-char", {num(10), s});
  EXPECT_EQ(taken(s), "\n\r\n");
}

TEST(StringStreams, FreshLineWritesOnlyAfterOtherCharacters) {
  LispObject s = make_string_output_stream();
  GcProtect gp(s);
  EXPECT_EQ(call("fresh-line", {s}), NIL);  // a new stream's last character is a newline
  call("write-char", {num('x'), s});
  EXPECT_EQ(call("_ostream-last-char", {s}), num('x'));
  // The answer tells whether a line end was written. The next call finds a newline as the last
  // character, so it writes nothing and returns nil.
  EXPECT_EQ(call("fresh-line", {s}), T);
  EXPECT_EQ(call("fresh-line", {s}), NIL);
  EXPECT_EQ(call("terpri", {s}), NIL);
  // The first pair comes from the one fresh-line that had work to do, the second from terpri,
  // which writes a line end even at the start of a line.
  EXPECT_EQ(taken(s), "x\r\n\r\n");
}

TEST(StringStreams, ASizeZeroStreamGrowsInStepsOfAHundred) {
  LispObject s = call("make-string-output-stream", {num(0)});
  GcProtect gp(s);
  EXPECT_EQ(buffer_length(s), 0);
  // (characters written so far, buffer length then); 1000 is no longer small.
  struct Step {
    int written;
    std::int32_t length;
  };
  // A full small buffer asks for 100 more bytes: 0 to 100, 100 to 200, and so on. At 900 the
  // request is 1000, which the growth rule turns into 1006; from 1006 the request of 1106 becomes
  // 2030.
  std::vector<Step> steps{{1, 100}, {100, 100}, {101, 200}, {900, 900}, {901, 1006}, {1006, 1006}};
  std::string expected;
  for (const Step& step : steps) {
    while (static_cast<int>(expected.size()) < step.written) {
      // Cycling through the letters lets the final comparison notice bytes lost or moved while
      // growing. None of them is a newline, so characters and bytes stay equal in number.
      char c = static_cast<char>('a' + expected.size() % 26);
      call("write-char", {num(c), s});
      expected += c;
    }
    EXPECT_EQ(buffer_length(s), step.length) << step.written;
  }
  EXPECT_EQ(buffer_length(s), 1006);
  call("write-char", {num('!'), s});
  EXPECT_EQ(buffer_length(s), 2030);
  EXPECT_EQ(taken(s), expected + "!");
  EXPECT_LISP_ERROR(call("make-string-output-stream", {num(-5)}), "bad argument value: non-negative: -5");
}

TEST(StringStreams, WriteFunctionsAndTheirArguments) {
  LispObject s = make_string_output_stream(8);
  GcProtect gp(s);
  EXPECT_EQ(call("write-short", {num(0x10203), s}), num(0x10203));
  EXPECT_EQ(call("write-long", {num(-2), s}), num(-2));
  EXPECT_EQ(call("write-byte", {num(0x141), s}), num(0x141));
  // The short keeps 0x0203 and gives 03 02, the long -2 gives fe ff ff ff, and the byte 0x141 is
  // cut to 41. The return values above are still the full arguments.
  EXPECT_EQ(taken(s), std::string("\x03\x02\xfe\xff\xff\xff\x41", 7));
  LispObject line = str("one\ntwo");
  // The result is the very string object passed in, not a copy. The newline inside the text is
  // translated like the one added at the end.
  EXPECT_EQ(call("write-line", {line, s}), line);
  EXPECT_EQ(taken(s), "one\r\ntwo\r\n");
  // Character codes outside 0 to 255 are refused, whereas write-byte cuts its argument to a byte.
  EXPECT_LISP_ERROR(call("write-char", {num(256), s}), "bad argument value: character code: 256");
  EXPECT_LISP_ERROR(call("write-char", {num(-1), s}), "bad argument value: character code: -1");
  EXPECT_LISP_ERROR(call("write-char", {str("a"), s}), "bad argument type: fixnump: \"a\"");
  EXPECT_LISP_ERROR(call("write-line", {num(1), s}), "bad argument type: stringp 1");
  EXPECT_LISP_ERROR(call("write-char", {}), "too few arguments");
  EXPECT_LISP_ERROR(call("write-char", {num(65), s, s}), "too many arguments");
}

TEST(StringStreams, WriteNbStrWritesRawBytesOfAStringOrAStreambuf) {
  LispObject s = make_string_output_stream(2);
  GcProtect gp(s);
  // The result counts the bytes written. The newline stays a single byte, so five characters give
  // 5.
  EXPECT_EQ(call("_write-nb-str", {str("a\nbcd"), s}), num(5));
  EXPECT_EQ(call("_ostream-last-char", {s}), num('d'));
  // A range that runs past the end is cut: from index 4 of 6 characters two bytes are left. A
  // start beyond the end writes nothing and is no error, unlike in streambuf-put-string.
  EXPECT_EQ(call("_write-nb-str", {str("abcdef"), s, num(4), num(9)}), num(2));
  EXPECT_EQ(call("_write-nb-str", {str("abcdef"), s, num(9)}), num(0));
  EXPECT_EQ(taken(s), "a\nbcdef");
  LispObject sb = call("new-streambuf");
  GcProtect gp_sb(sb);
  call("streambuf-put-bytes", {sb, num(1), num(2), num(3)});
  EXPECT_EQ(call("_write-nb-str", {sb, s, num(1)}), num(2));  // the position is the length
  EXPECT_EQ(taken(s), "\x02\x03");
  EXPECT_LISP_ERROR(call("_write-nb-str", {num(3), s}), "bad argument type: stringp 3");
}

// ---- string input ----------------------------------------------------------------------

TEST(StringStreams, InputRangeRules) {
  struct Case {
    LispObject start, end;
    const char* read;
  };
  // A start beyond the end falls back to the beginning, so 9 on six characters reads the whole
  // string and not an empty range. An end that is too large is cut to the length.
  for (Case c : {Case{num(2), num(4), "cd"}, Case{num(9), NIL, "abcdef"}, Case{num(3), num(99), "def"},
                 Case{NIL, num(2), "ab"}}) {
    LispObject s = call("make-string-input-stream", {str("abcdef"), c.start, c.end});
    GcProtect gp(s);
    std::string got;
    // Bytes come back as 0 to 255 and the end of input as a negative number, so zero bytes would
    // not stop the loop.
    for (int b; (b = stream_read_byte(s)) >= 0;) got += static_cast<char>(b);
    EXPECT_EQ(got, c.read);
  }
  EXPECT_LISP_ERROR(call("make-string-input-stream", {str("ab"), num(-1)}), "bad argument value: non-negative: -1");
  EXPECT_LISP_ERROR(call("make-string-input-stream", {num(1)}), "bad argument type: stringp 1");
}

TEST(StringStreams, EndOfInputRule) {
  LispObject s = input_over("");
  GcProtect gp(s);
  EXPECT_EQ(call("eof-streamp", {s}), NIL);  // nothing has been read yet
  LispObject eof = intern(":EOF");
  // The arguments after the stream are the end-of-file error flag and the value to return at the
  // end. With the flag nil the value is returned, itself nil by default; with T the read signals
  // an error.
  for (const char* fn : {"read-char", "read-word", "read-long", "read-line"}) {
    EXPECT_EQ(call(fn, {s}), NIL) << fn;
    EXPECT_EQ(call(fn, {s, NIL, eof}), eof) << fn;
    EXPECT_LISP_ERROR(call(fn, {s, T}), "EOF found") << fn;
  }
  // A read that fails is what sets the end mark. Clearing it makes the predicate answer nil again,
  // even though there is still no input.
  EXPECT_EQ(call("eof-streamp", {s}), T);
  call("_clear-eof", {s});
  EXPECT_EQ(call("eof-streamp", {s}), NIL);
}

TEST(StringStreams, ReadLineEndsAtEitherLineEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A newline ends a line, and a carriage return before it or at the very end of the input is
  // dropped. Inside a line, as in "a\rb", it is kept. Two newlines in a row give an empty line.
  for (const Case& c : {Case{"a\r\nb", {"a", "b"}}, Case{"a\n\nb\n", {"a", "", "b"}}, Case{"a\r", {"a"}},
                        Case{"a\rb\r\n", {"a\rb"}}, Case{"\r\n", {""}}}) {
    LispObject s = input_over(c.text);
    GcProtect gp(s);
    for (const std::string& line : c.lines) {
      LispObject got = call("read-line", {s});
      ASSERT_TRUE(stringp(got)) << c.text;
      EXPECT_EQ(text_of(got), line) << c.text;
    }
    // A line end that closes the input does not start another, empty line: the next read already
    // reports the end.
    EXPECT_EQ(call("read-line", {s, NIL, T}), T) << c.text;
  }
}

TEST(StringStreams, WordsAndLongsAreLittleEndian) {
  LispObject s = input_over(std::string("\x01\x02\x03", 3));
  GcProtect gp(s);
  EXPECT_EQ(call("read-word", {s}), num(513));
  EXPECT_LISP_ERROR(call("read-word", {s, T}), "EOF found");  // one byte left
  // Three longs of four bytes and three bytes left over. The rest is too short for a fourth long,
  // so that read returns the value given for the end of input.
  LispObject l = input_over(std::string("\xfe\xff\xff\xff\x78\x56\x34\x12\xff\xff\xff\x7f\x01\x02\x03", 15));
  GcProtect gp_l(l);
  EXPECT_EQ(call("read-long", {l}), num(-2));
  EXPECT_EQ(call("read-long", {l}), num(0x12345678));
  EXPECT_EQ(fixnum_value(call("read-long", {l})), 0x7fffffff);
  EXPECT_EQ(call("read-long", {l, NIL, num(7)}), num(7));
  LispObject c = input_over("\xe9");
  GcProtect gp_c(c);
  EXPECT_EQ(call("read-char", {c}), num(0xe9));  // bytes are unsigned
}

TEST(StringStreams, PeekUnreadAndReadBytes) {
  LispObject s = input_over(" \t\r\nxyz");
  GcProtect gp(s);
  EXPECT_EQ(stream_peek(s, false), ' ');
  // With the flag set, peeking consumes the blanks, here a space, a tab, a carriage return and a
  // newline, but leaves the 'x' to be read.
  EXPECT_EQ(stream_peek(s, true), 'x');
  EXPECT_EQ(stream_read_byte(s), 'x');
  EXPECT_EQ(stream_unread_byte(s), 'x');
  // The unread 'x' is delivered again, so two bytes give "xy". Asking for 5 with one byte left
  // returns the short string and sets the end mark.
  EXPECT_EQ(text_of(call("_read-nb", {num(2), s})), "xy");
  EXPECT_EQ(text_of(call("_read-nb", {num(5), s})), "z");
  EXPECT_EQ(call("eof-streamp", {s}), T);
  EXPECT_EQ(stream_peek(s, true), -1);
  LispObject fresh = input_over("");
  GcProtect gp_fresh(fresh);
  // Nothing has been read, so there is no byte to step back over, and the answer is -2. The end of
  // input is -1 above.
  EXPECT_EQ(stream_unread_byte(fresh), -2);
  EXPECT_LISP_ERROR(call("_read-nb", {num(-1), s}), "bad argument value: non-negative: -1");
}

TEST(StringStreams, InputPositions) {
  LispObject s = input_over("abcd");
  GcProtect gp(s);
  call("read-char", {s});
  EXPECT_EQ(call("_istream-position", {s}), num(1));
  EXPECT_EQ(call("_istream-position<-", {s, num(3)}), num(3));
  EXPECT_EQ(call("read-char", {s}), num('d'));
  // A position equal to the length is valid and stands at the end of the input. One more is out of
  // range for this string, and a negative one is refused with a different message.
  EXPECT_EQ(call("_istream-position<-", {s, num(4)}), num(4));
  EXPECT_LISP_ERROR(call("_istream-position<-", {s, num(5)}),
                    "bad argument value: string stream position out of range: 5");
  EXPECT_LISP_ERROR(call("_istream-position<-", {s, num(-1)}), "bad argument value: stream position: -1");
  call("clear-input", {s});
  EXPECT_EQ(call("read-char", {s}), NIL);
}

// ---- the null stream -------------------------------------------------------------------

TEST(NullStream, EndsInputAtOnceAndCountsOutput) {
  LispObject s = call("make-null-stream");
  GcProtect gp(s);
  EXPECT_EQ(call("stream-null-p", {s}), T);
  // The end mark is set from the start here, unlike an empty string stream, which needs a failed
  // read first.
  EXPECT_EQ(call("eof-streamp", {s}), T);
  EXPECT_EQ(call("read-char", {s}), NIL);
  EXPECT_EQ(call("readablep", {s}), T);
  EXPECT_EQ(call("writablep", {s}), T);
  call("write-char", {num('\n'), s});
  call("write-line", {str("abc"), s});
  call("_write-nb-str", {str("xy"), s});
  // The null stream counts a newline as one byte, without the carriage return: 1 for the
  // character, 3 + 1 for the line and 2 for "xy" make 7.
  EXPECT_EQ(call("_ostream-position", {s}), num(7));
  EXPECT_EQ(call("_ostream-last-char", {s}), num('y'));
  EXPECT_EQ(call("get-output-stream-string", {s}), NIL);
  EXPECT_EQ(call("stream-null-p", {make_string_output_stream()}), NIL);
  EXPECT_EQ(call("stream-null-p", {num(1)}), NIL);
}

// ---- types, predicates, designators ------------------------------------------------------

TEST(StreamTypes, DynamicIdsInRegistrationOrder) {
  // The four stream types take ids in steps of 10, in the order buffer, two-way, input, output.
  // Registering another type between them, or changing the order, breaks these checks.
  EXPECT_GE(streambuf_type.type_id, DINMIN_ID);
  EXPECT_EQ(iostream_type.type_id, streambuf_type.type_id + 10);
  EXPECT_EQ(istream_type.type_id, iostream_type.type_id + 10);
  EXPECT_EQ(ostream_type.type_id, istream_type.type_id + 10);
  LispObject s = make_string_output_stream();
  GcProtect gp(s);
  EXPECT_EQ(lisp_type_id(s), ostream_type.type_id);
  EXPECT_EQ(lisp_type_descriptor(s)->type_of(s), sym_ostream);
}

TEST(StreamTypes, PredicatesByDirection) {
  LispObject in = NIL, out = NIL, io = NIL;
  // The variables are registered while still nil, so each one is covered from its assignment on.
  // Making the second or third stream may collect, and must not free the earlier ones.
  GcProtect gp(in, out, io);
  in = input_over("x");
  out = make_string_output_stream();
  io = make_null_stream();
  struct Case {
    LispObject o;
    LispObject stream, input, output, readable, writable;
  };
  for (Case c : {Case{in, T, T, NIL, T, NIL}, Case{out, T, NIL, T, NIL, T}, Case{io, T, T, T, T, T}}) {
    EXPECT_EQ(call("streamp", {c.o}), c.stream);
    EXPECT_EQ(call("input-streamp", {c.o}), c.input);
    EXPECT_EQ(call("output-streamp", {c.o}), c.output);
    EXPECT_EQ(call("readablep", {c.o}), c.readable);
    EXPECT_EQ(call("writablep", {c.o}), c.writable);
  }
  for (LispObject o : {NIL, num(3), T, call("new-streambuf", {num(1)})}) EXPECT_EQ(call("streamp", {o}), NIL);
  EXPECT_LISP_ERROR(call("open-streamp", {num(5)}), "bad argument type: streamp 5");
  EXPECT_LISP_ERROR(call("write-char", {num(65), in}), "bad argument type: output-streamp: " + printed(in));
  EXPECT_LISP_ERROR(call("read-char", {out}), "bad argument type: input-streamp: " + printed(out));
  EXPECT_LISP_ERROR(call("read-char", {num(2)}), "bad argument type: input-streamp: 2");
}

TEST(StreamTypes, NilAndTDesignateTheStandardStreams) {
  LispObject saved_out = symbol_value(sym_standard_output), saved_in = symbol_value(sym_standard_input);
  LispObject saved_terminal = symbol_value(sym_terminal_io);
  LispObject out = NIL, terminal = NIL, in = NIL;
  // The saved values are protected as well, because the symbols stop referring to them while the
  // test's own streams are in place.
  GcProtect gp(out, terminal, in, saved_out, saved_in, saved_terminal);
  out = make_string_output_stream();
  terminal = make_string_output_stream();
  in = input_over("q");
  symbol_value(sym_standard_output) = out;
  symbol_value(sym_standard_input) = in;
  symbol_value(sym_terminal_io) = terminal;
  // Without a stream argument the output goes to the standard output, while T means the terminal.
  // For reading, nil selects the standard input.
  call("write-char", {num('o')});
  call("write-char", {num('t'), T});
  LispObject read = call("read-char", {NIL});
  // The bindings are global, so they are put back before the checks, and a failure is not reported
  // with the test's streams installed.
  symbol_value(sym_standard_output) = saved_out;
  symbol_value(sym_standard_input) = saved_in;
  symbol_value(sym_terminal_io) = saved_terminal;
  EXPECT_EQ(read, num('q'));
  EXPECT_EQ(taken(out), "o");
  EXPECT_EQ(taken(terminal), "t");
}

TEST(StreamTypes, PrintedForms) {
  LispObject s = NIL, plain = NIL;
  GcProtect gp(s, plain);
  s = make_output_stream(make_shortnum(7), stdio_ops_handle(), make_streambuf(make_dynamic_string(4)), STREAM_OUTPUT);
  plain = make_string_output_stream();
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", s);
  // A stream with a port shows it after the address, here 7. The string stream below has no port,
  // so its form ends with the address.
  EXPECT_EQ(printed(s), std::string("#<ostream @") + hex + " 7>");
  std::snprintf(hex, sizeof hex, "%08x", plain);
  EXPECT_EQ(printed(plain), std::string("#<ostream @") + hex + ">");
  LispObject saved = symbol_value(sym_al_print);
  symbol_value(sym_al_print) = T;
  std::string al = printed(s);
  // The print flag is global too. It is restored right after the one print that needs it, before
  // other objects are printed.
  symbol_value(sym_al_print) = saved;
  EXPECT_EQ(al, "#<FILE internal>");
  EXPECT_EQ(printed(call("_stream-lso-list")), "(8 16 24 32 40)");
  stream_close(s);
}

// ---- closed streams --------------------------------------------------------------------

TEST(ClosedStreams, OnlyPredicatesAndCloseAccept) {
  LispObject s = NIL, in = NIL;
  GcProtect gp(s, in);
  s = make_string_output_stream();
  in = input_over("abc");
  call("write-char", {num('a'), s});
  // Closing is repeatable: a second close finds the stream closed already and still answers T.
  EXPECT_EQ(call("close", {s}), T);
  EXPECT_EQ(call("close", {s}), T);
  EXPECT_EQ(call("open-streamp", {s}), NIL);
  EXPECT_EQ(call("close-streamp", {s}), T);
  EXPECT_EQ(call("writablep", {s}), NIL);
  EXPECT_EQ(call("_ostream-buf", {in}), NIL);
  // The message contains the stream's printed form with its address, so it has to be built from
  // this very stream.
  std::string closed = "stream is closed: " + printed(s);
  EXPECT_LISP_ERROR(call("write-char", {num('b'), s}), closed);
  EXPECT_LISP_ERROR(call("get-output-stream-string", {s}), closed);
  EXPECT_LISP_ERROR(call("_ostream-position", {s}), closed);
  // The native entry points check for a closed stream themselves, not just the Lisp functions
  // built on them.
  EXPECT_LISP_ERROR(stream_write_chars(s, "x", 1), closed);
  call("close", {in});
  EXPECT_EQ(call("readablep", {in}), NIL);
  EXPECT_LISP_ERROR(call("read-line", {in}), "stream is closed: " + printed(in));
  EXPECT_LISP_ERROR(stream_read_byte(in), "stream is closed: " + printed(in));
}

// ---- ports -------------------------------------------------------------------------------

// Ports of these tests are small integers indexing a native record, so the
// test reads what a stream handed to its port and scripts what it answers.
struct TestPort {
  std::string written;
  std::string input;
  // Index of the next input byte to hand out. Reads advance it and seeks set it, so it shows how
  // far the stream has read ahead.
  std::size_t read_at = 0;
  // Counts the write calls, not the bytes, so a flush that should not reach the port can be
  // noticed.
  int writes = 0;
  int closes = 0;
  bool seek_fails = false;
};
TestPort test_ports[4];

// The port number is the index, without a check, so tests must use ports 0 to 3.
TestPort& port_of(LispObject port) { return test_ports[shortnum_value(port)]; }

// Copies at most count bytes to the given offset of the buffer and returns how many there were, 0
// at the end of the input. read_at must not exceed the input's size, because the subtraction is
// unsigned.
std::int32_t test_read(LispObject port, LispObject buffer, std::int32_t count, std::int32_t offset) {
  TestPort& p = port_of(port);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), p.input.size() - p.read_at);
  p.input.copy(string_chars(buffer) + offset, n, p.read_at);
  p.read_at += n;
  return static_cast<std::int32_t>(n);
}

std::int32_t test_write(LispObject port, LispObject string, std::int32_t count, std::int32_t offset) {
  port_of(port).written.append(string_chars(string) + offset, static_cast<std::size_t>(count));
  ++port_of(port).writes;
  return count;
}

// Positions are absolute offsets into the input, and the last argument is ignored. A result of -1
// is how a port reports failure.
std::int32_t test_seek(LispObject port, std::int32_t pos, int) {
  TestPort& p = port_of(port);
  if (p.seek_fails) return -1;
  p.read_at = static_cast<std::size_t>(pos);
  return pos;
}

std::int32_t test_position(LispObject) { return -1; }
void test_close(LispObject port) { ++port_of(port).closes; }
void test_destroy(LispObject) {}

// The entries are positional, so their order must match the fields of PortOps.
const PortOps test_port_ops = {test_destroy, test_read, test_write, test_seek, test_position, test_close};

class PortStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    collect_forced(nullptr);  // streams earlier tests dropped close their ports now
    // Has to follow the forced collection. Closing an old stream may still flush and count a
    // close, which would otherwise land in the fresh records.
    for (TestPort& p : test_ports) p = TestPort{};
    ops = register_port_ops(&test_port_ops);
  }
  static LispObject buffer(std::int32_t size, bool input) {
    LispObject sb = make_streambuf(make_dynamic_string(size));
    // An input buffer starts with limit 0, meaning that no bytes are at hand, so the first read
    // has to go to the port. An output buffer keeps its full size as the limit.
    if (input) streambuf_limit(sb) = 0;
    return sb;
  }
  LispObject output(int port, std::int32_t size) {
    return make_output_stream(make_shortnum(port), ops, buffer(size, false), STREAM_OUTPUT);
  }
  LispObject input(int port, std::int32_t size) { return make_input_stream(make_shortnum(port), ops, buffer(size, true)); }
  // Buffers of 4 bytes.
  LispObject io(int in_port, int out_port) {
    LispObject in = buffer(4, true);
    // The second buffer's allocation may collect, and the first has no other holder yet.
    GcProtect gp(in);
    LispObject out = buffer(4, false);
    GcProtect gp_out(out);
    return make_io_stream(make_shortnum(in_port), ops, in, make_shortnum(out_port), ops, out);
  }
  std::uint32_t ops = 0;
};

TEST_F(PortStreams, AFullBufferGoesToThePort) {
  LispObject s = output(1, 4);
  GcProtect gp(s);
  stream_write_chars(s, "abc\n", 4);
  // "abc" then the pair needs two bytes: the buffer goes out first.
  EXPECT_EQ(test_ports[1].written, "abc");
  // Three bytes already at the port plus the pair still in the buffer.
  EXPECT_EQ(stream_output_position(s), 5);
  stream_flush(s);
  EXPECT_EQ(test_ports[1].written, "abc\r\n");
  stream_flush(s);
  EXPECT_EQ(test_ports[1].writes, 2);  // an empty buffer is not written
  // Writes 2 bytes from offset 1. They show up at the port without a flush, so raw bytes do not
  // wait in the buffer. The position still counts them: 5 + 2 = 7.
  stream_write_bytes(s, str("xyz"), 2, 1);
  EXPECT_EQ(test_ports[1].written, "abc\r\nyz");
  EXPECT_EQ(stream_output_position(s), 7);
  EXPECT_EQ(stream_last_char(s), 'z');
  call("write-char", {num('!'), s});
  call("close", {s});
  EXPECT_EQ(test_ports[1].written, "abc\r\nyz!");
  EXPECT_EQ(test_ports[1].closes, 1);
}

TEST_F(PortStreams, ATinyBufferStillTakesANewline) {
  // One byte can never hold the newline pair, so emptying the buffer does not make enough room.
  // The stream must still deliver both bytes, in order.
  LispObject s = output(1, 1);
  GcProtect gp(s);
  stream_write_char(s, '\n');
  stream_flush(s);
  EXPECT_EQ(test_ports[1].written, "\r\n");
}

TEST_F(PortStreams, InputRefillsAndPositionsFollowThePort) {
  test_ports[2].input = "0123456789";
  LispObject s = input(2, 4);
  GcProtect gp(s);
  EXPECT_EQ(stream_read_byte(s), '0');
  EXPECT_EQ(stream_input_position(s), 1);
  // The refill took a whole buffer of 4 bytes, so the port stands at 4 while the stream's own
  // position is 1.
  EXPECT_EQ(test_ports[2].read_at, 4u);
  set_stream_input_position(s, 3);  // inside the buffer: no seek
  EXPECT_EQ(test_ports[2].read_at, 4u);
  EXPECT_EQ(stream_read_byte(s), '3');
  set_stream_input_position(s, 8);  // outside: the port seeks
  EXPECT_EQ(stream_input_position(s), 8);
  EXPECT_EQ(text_of(call("_read-nb", {num(5), s})), "89");
  EXPECT_EQ(call("eof-streamp", {s}), T);
  set_stream_input_position(s, 1);  // a new position reads again
  EXPECT_EQ(call("read-char", {s}), num('1'));
  test_ports[2].seek_fails = true;
  EXPECT_LISP_ERROR(set_stream_input_position(s, 9), "seek error: 2");
}

TEST_F(PortStreams, ReadBytesTakesTheBufferThenThePort) {
  test_ports[2].input = "abcdefghij";
  LispObject s = input(2, 3);
  GcProtect gp(s);
  EXPECT_EQ(stream_read_byte(s), 'a');
  LispObject into = make_dynamic_string(8);
  GcProtect gp_into(into);
  // The buffer took "abc" and 'a' is gone, so "bc" comes from the buffer and "defg" from the port.
  // The bytes go to offset 1 of the target, and the position becomes 1 + 6 = 7.
  EXPECT_EQ(stream_read_bytes(s, into, 6, 1), 6);
  EXPECT_EQ(text_of(into).substr(1, 6), "bcdefg");
  EXPECT_EQ(stream_input_position(s), 7);
  EXPECT_EQ(call("eof-streamp", {s}), NIL);
}

TEST_F(PortStreams, AnIoStreamOnOnePortDropsReadAheadWhenWriting) {
  test_ports[3].input = "abcdef";
  LispObject s = io(3, 3);
  GcProtect gp(s);
  EXPECT_EQ(stream_read_byte(s), 'a');
  // The first read filled the buffer with "abcd". Input and output share one port, so the write
  // discards "bcd", and the next read goes on with 'e'.
  stream_write_char(s, 'X');
  EXPECT_EQ(stream_input_position(s), 4);  // the port's offset, past the read-ahead
  // Reading flushes the prompt first.
  EXPECT_EQ(stream_read_byte(s), 'e');
  EXPECT_EQ(test_ports[3].written, "X");
  stream_close(s);
  EXPECT_EQ(test_ports[3].closes, 1);  // one port, closed once
}

TEST_F(PortStreams, SeparatePortsKeepReadAheadWhenWriting) {
  test_ports[1].input = "abcdef";
  LispObject s = io(1, 2);
  GcProtect gp(s);
  EXPECT_EQ(stream_read_byte(s), 'a');
  stream_write_chars(s, "> ", 2);
  // The two ports have separate offsets, so writing leaves the buffered input alone and 'b' is
  // still there.
  EXPECT_EQ(stream_read_byte(s), 'b');
  EXPECT_EQ(test_ports[2].written, "");  // input at hand needs no prompt
  stream_flush(s);
  EXPECT_EQ(test_ports[2].written, "> ");
}

TEST_F(PortStreams, ResetioFlushesOpenOutputStreams) {
  LispObject a = NIL, b = NIL;
  GcProtect gp(a, b);
  a = output(1, 100);
  b = output(2, 100);
  stream_write_chars(a, "one", 3);
  stream_write_chars(b, "two", 3);
  stream_close(b);
  // Closing the stream has already flushed "two". Emptying the record makes sure that anything
  // resetio wrote to the closed stream would show.
  test_ports[2].written.clear();
  call("resetio");
  EXPECT_EQ(test_ports[1].written, "one");
  EXPECT_EQ(test_ports[2].written, "");
}

// A dropped stream is flushed and closed by the collector, and leaves the
// stream list before its node is freed.
TEST_F(PortStreams, TheCollectorFlushesADroppedStream) {
  LispObject kept = output(2, 100);
  GcProtect gp(kept);
  LispObject dropped = output(1, 100);
  stream_write_chars(dropped, "pending\n", 8);
  EXPECT_EQ(test_ports[1].written, "");
  // A plain number the collector does not follow, kept for comparison. After the collection it
  // must not be used to reach a node.
  std::uint32_t word = dropped;
  dropped = NIL;
  collect_forced(nullptr);
  EXPECT_EQ(test_ports[1].written, "pending\r\n");
  EXPECT_EQ(test_ports[1].closes, 1);
  bool listed = false;
  for (LispObject s = first_stream(); s != NIL; s = stream_node(s)->next) listed |= s == word;
  EXPECT_FALSE(listed);
  // The buffers of a listed stream survive with it.
  stream_write_chars(kept, "still here", 10);
  collect_forced(nullptr);
  // The text was written before the second collection, so it arrives intact only if the buffer
  // lived through it.
  stream_flush(kept);
  EXPECT_EQ(test_ports[2].written, "still here");
}

// ---- start-up ------------------------------------------------------------------------------

TEST(StandardStreams, TheTerminalWritesToTheHostPromptLine) {
  LispObject terminal = symbol_value(sym_terminal_io);
  ASSERT_TRUE(output_streamp(terminal));
  EXPECT_TRUE(symbol_protected(sym_terminal_io));
  EXPECT_TRUE(symbol_protected(sym_err_str_stream));
  for (LispObject sym : {sym_standard_input, sym_standard_output, sym_error_output, sym_debug_io, sym_trace_output})
    EXPECT_EQ(symbol_value(sym), terminal) << symbol_name_chars(sym);
  // The error string stream has a buffer but no port, so what is written to it stays in memory.
  LispObject err = symbol_value(sym_err_str_stream);
  ASSERT_TRUE(output_streamp(err));
  EXPECT_EQ(stream_node(err)->out_port, NIL);
  EXPECT_NE(stream_node(err)->out_buf, NIL);
  testhost::clear();
  call("write-line", {str("to the host"), T});
  // The line arrives without an explicit flush, and its end reaches the host as a newline alone,
  // not as the pair a string stream would hold.
  EXPECT_EQ(testhost::prompt_output(), "to the host\n");
}

}  // namespace
