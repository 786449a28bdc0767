// The data exchange figures of one run: the Excel import's reading, then the JSON table file
// and the Excel export, each beside Python measured on the same data.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int run_excel_read_bench(int rows);
int run_exchange_write_bench(int rows);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 50000;
    std::printf("== Excel import: reading\n");
    const int read_status = run_excel_read_bench(rows);
    std::printf("\n== JSON table file and Excel export\n");
    const int write_status = run_exchange_write_bench(rows);
    return read_status != 0 ? read_status : write_status;
}
