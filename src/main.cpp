// Entry point; the full option handling follows.
int main() { return 0; }
