% Reads tests/data/matrix/random85.txt and writes its determinant and inverse (LAPACK through
% Octave) to tests/data/matrix/random85_octave.txt. Run once from the repository root with
% octave-cli tools/peers/matrix_reference.m; the output is kept in the repository.
a = load("tests/data/matrix/random85.txt");
f = fopen("tests/data/matrix/random85_octave.txt", "w");
fprintf(f, "%.17g\n", det(a));
b = inv(a);
for i = 1:rows(b)
  fprintf(f, "%.17g ", b(i, :));
  fprintf(f, "\n");
end
fclose(f);
