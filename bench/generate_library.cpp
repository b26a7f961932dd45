// Writes a large symbol library and an add file for the benchmark.
//   generate_library wide LIB ADD            type 3 holds 1,000 entries among ~250 MB
//   generate_library deep LIB ADD ENTRIES    type 3 holds ENTRIES entries of 50,000 names
//                                            drawn at random, the marker at its end
//   generate_library refs ADD LINES REFS     an add file of LINES lines with REFS random
//                                            references each, for a deep library
//   generate_library plain ADD LINES FIELDS  LINES lines of FIELDS seven-digit numbers: as
//                                            long as refs' lines once expanded, no reference
//   generate_library longline LIB ADD BYTES  one entry line of BYTES bytes
//   generate_library samename LIB ADD COUNT  COUNT entries of one name
//   generate_library manyrefs LIB ADD COUNT  an add line with COUNT references
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

constexpr long long kTargetBytes = 250'000'000;
constexpr int kDistinctNames = 50'000;

class Out {
  public:
    explicit Out(const char* path) : file_(std::fopen(path, "wb")) {
        if (!file_) {
            std::perror(path);
            std::exit(1);
        }
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~Out() { std::fclose(file_); }
    void Line(const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), file_);
        std::fwrite("\r\n", 1, 2, file_);
        bytes_ += static_cast<long long>(text.size()) + 2;
    }
    long long Bytes() const { return bytes_; }

  private:
    std::FILE* file_;
    long long bytes_ = 0;
};

// About 60 bytes with its line end.
std::string Entry(long long code, long long name) {
    std::string line =
        "  DIALOG," + std::to_string(code) + ",Name" + std::to_string(name) + ",Text des Eintrags";
    line.resize(58, '.');
    return line;
}

// Three references a line, to the first up to the third entry of a name.
void WriteAdd(const char* path, int lines, int names, int occurrences) {
    Out add(path);
    for (int i = 0; i < lines; ++i) {
        const int a = i % names, b = (i * 7) % names, c = (i * 13) % names;
        add.Line("Neu" + std::to_string(i) + ",@name" + std::to_string(a) + ",1@,@NAME" +
                 std::to_string(b) + "," + std::to_string(1 + (1 % occurrences)) + "@,@Name" +
                 std::to_string(c) + "," + std::to_string(1 + (2 % occurrences)) + "@,x");
    }
}

// The same numbers on every machine and every run: results can be compared.
std::mt19937_64 random(20261216);

int Uniform(int below) {
    return static_cast<int>(random() % static_cast<unsigned>(below));
}

// References to random names and random occurrences, each of which a deep
// library of 4,000,000 entries holds (about 80 a name).
void WriteRandomAdd(const char* path, int lines, int references) {
    Out add(path);
    for (int i = 0; i < lines; ++i) {
        std::string line = "Neu" + std::to_string(i);
        for (int r = 0; r < references; ++r)
            line += std::string(",@") + (r % 2 == 0 ? "name" : "NAME") +
                    std::to_string(Uniform(kDistinctNames)) + "," +
                    std::to_string(1 + Uniform(40)) + "@";
        add.Line(line + ",x");
    }
}

// What a refs file's lines become once expanded, without a reference: the
// part of a run that no lookup can make cheaper.
void WritePlainAdd(const char* path, int lines, int fields) {
    Out add(path);
    for (int i = 0; i < lines; ++i) {
        std::string line = "Neu" + std::to_string(i);
        for (int f = 0; f < fields; ++f) {
            line += ',';
            line += std::to_string(1'000'000 + Uniform(3'000'000));
        }
        add.Line(line + ",x");
    }
}

} // namespace

int main(int argc, char** argv) {
    const bool wide = argc > 1 && std::strcmp(argv[1], "wide") == 0;
    if (argc > 1 && std::strcmp(argv[1], "refs") == 0 && argc == 5) {
        WriteRandomAdd(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "plain") == 0 && argc == 5) {
        WritePlainAdd(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
        return 0;
    }
    if (argc < 4 || (!wide && argc < 5)) {
        std::fprintf(stderr,
                     "usage: generate_library wide|deep|refs|plain|longline|samename|manyrefs "
                     "LIB ADD [N]\n");
        return 2;
    }
    const long long n = wide ? 0 : std::atoll(argv[4]);
    if (std::strcmp(argv[1], "longline") == 0) {
        Out lib(argv[2]);
        lib.Line("  SYMBOLTYP,3");
        lib.Line("  DIALOG,5,big," + std::string(static_cast<std::size_t>(n), 'x'));
        lib.Line("  DIALOG,9,20000,");
        Out(argv[3]).Line("N,@big,1@");
        return 0;
    }
    if (std::strcmp(argv[1], "samename") == 0) {
        Out lib(argv[2]);
        lib.Line("  SYMBOLTYP,3");
        for (long long i = 1; i <= n; ++i)
            lib.Line("  DIALOG," + std::to_string(i) + ",same,");
        lib.Line("  DIALOG,900000000,20000,");
        Out(argv[3]).Line("N,@same,1@,@SAME," + std::to_string(n) + "@");
        return 0;
    }
    if (std::strcmp(argv[1], "manyrefs") == 0) {
        Out lib(argv[2]);
        lib.Line("  SYMBOLTYP,3");
        lib.Line("  DIALOG,7,a,");
        lib.Line("  DIALOG,9,20000,");
        std::string line = "N";
        for (long long i = 0; i < n; ++i)
            line += ",@a,1@";
        Out(argv[3]).Line(line);
        return 0;
    }
    Out lib(argv[2]);
    long long code = 1;
    if (wide) {
        for (int type : {1, 2}) {
            lib.Line("  SYMBOLTYP," + std::to_string(type));
            for (int i = 0; i < 1'000'000; ++i)
                lib.Line(Entry(code++, i % kDistinctNames));
            lib.Line("NAME");
        }
        lib.Line("  SYMBOLTYP,3");
        for (int i = 0; i < 1000; ++i)
            lib.Line(Entry(code++, i));
        lib.Line("  DIALOG,900000000,20000,");
        lib.Line("NAME");
        for (int type = 4; lib.Bytes() < kTargetBytes; type = type % 14 + 1) {
            if (type == 3)
                continue;
            lib.Line("  SYMBOLTYP," + std::to_string(type));
            for (int i = 0; i < 100'000 && lib.Bytes() < kTargetBytes; ++i)
                lib.Line(Entry(code++, i % kDistinctNames));
            lib.Line("NAME");
        }
        WriteAdd(argv[3], 100, 1000, 1);
    } else {
        lib.Line("  SYMBOLTYP,3");
        for (long long i = 0; i < n; ++i)
            lib.Line(Entry(code++, Uniform(kDistinctNames)));
        lib.Line("  DIALOG,900000000,20000,");
        lib.Line("NAME");
        WriteRandomAdd(argv[3], 10'000, 3);
    }
    return 0;
}
