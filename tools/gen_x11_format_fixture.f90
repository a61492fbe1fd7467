! Writes tests/data/x11/formatted_io.txt: values through every edit descriptor, whole
! printout layouts of the seasonal adjustment programs, layouts built at run time, and
! values read back from the standard data records. seasonal/formatted_io_test.cpp makes the
! same writes in the same order and compares byte for byte.
! Run once with gfortran:
!   gfortran -ffree-line-length-none -o /tmp/gen_x11 tools/gen_x11_format_fixture.f90 && /tmp/gen_x11 > tests/data/x11/formatted_io.txt
program gen_x11_format_fixture
  implicit none
  character(len=80) :: title, built
  character(len=6) :: ident
  character(len=9) :: fname
  character(len=80) :: recs(6)
  real(8) :: row(12), v(12), w(4)
  integer :: iy, k
  character(len=6) :: name6

  ! F edits: ties to even on the exact binary value, negative zero, dropped leading zero,
  ! overflow to asterisks
  write(*,'(F6.1,F6.2,F6.2,F4.0,F4.0,F6.2)') 250.25d0, 0.125d0, 0.375d0, 2.5d0, 3.5d0, 1.005d0
  write(*,'(F6.2,F6.2,F4.2,F3.2,F4.2,F3.2,F5.0,F5.0)') -0.001d0, -0.0d0, 0.5d0, 0.5d0, &
       -0.5d0, -0.5d0, 0.4d0, -0.4d0
  write(*,'(F8.2,F8.1,F8.2,F8.2,F12.3,F9.3)') 1d10, 1410065408d0, 12345.678d0, 123456.7d0, &
       -98765.4321d0, 999.9995d0
  write(*,'(F8.0,F10.5,F6.3,F3.1,F3.1)') 123456.5d0, 3.14159265d0, -1.2345d0, 2.5d0, 1.5d0
  ! I edits
  write(*,'(I2,I2,I6,I1,I3.2,I4,I3,I5)') 85, 101, -12345, 0, 5, -999, 1234, 0
  ! E edits and scale factors
  write(*,'(E12.4,1PE12.4,-1PE12.4,E9.4,E10.3)') 123.456d0, 123.456d0, 123.456d0, 123.456d0, 0d0
  write(*,'(E11.4,E12.4,E12.4E3,E10.3,E12.5)') -123.456d0, 1d100, 1.5d-5, 9.99999d0, -7.25d-3
  write(*,'(2PF8.2,0PF8.2,2PF8.1,-1PF8.3,0PF8.3)') 0.7512d0, 0.7512d0, 0.995d0, 1234.5d0, 1.5d0
  ! A edits: cut to the width, right-aligned when shorter, the whole text without a width
  write(*,'(A3,A8,A,A1,A4)') 'abcdef', 'xy', 'whole', 'Q', ''
  ! tabs, skips, repeat groups, slashes, trailing skips that leave no blanks
  write(*,'(T10,A1,T3,A2,TR2,A1,TL4,A1)') 'X', 'AB', 'C', 'D'
  write(*,'(3(I2,1X))') 1, 2, 3, 4, 5, 6, 7
  write(*,'(1X,I2,2(1X,F5.1),6X)') 1, 1.5d0, 2.5d0, 3.5d0, 4.5d0
  write(*,'(1X,I2,/)') 5
  write(*,'(A1,12X,A3,48X)') ' ', 'abc'
  write(*,'(2H19,I2,4HAVGE,''it''''s'',/,/,1X)') 7
  ! layouts of the printouts
  title = 'CONSTRUCTION CONTRACTS'
  ident = 'ABCDEF'
  fname = 'msadj.dat'
  write(*,'(A1,17X,A80,1X,''P.'',I2,'', SERIES '',A6)') '1', title, 3, ident
  write(*,'(A1,15X,A80,2X,''PAGE'',I3,'', SERIES '',A15)') '1', title, 12, 'HOUSING STARTS '
  write(*,"(10X,'THE ENTRY FOR ',A6,' IS ',I6,', WHICH IS NOT ','DEFINED',/,10X,'THE ENTRY SHOULD BE BETWEEN ',I6,' AND ',I6)") &
       'BEGOB ', 13, 1, 12
  write(*,"(10X,'PTDWT(',I1,') = ',F8.4,', NEGATIVE WEIGHTS NOT',' ALLOWED')") 3, -0.25d0
  write(*,"(31X,'SIGMA LIMITS FOR GRADUATING EXTREME VALUES ARE ',F3.1,' AND ',F3.1)") 1.5d0, 2.5d0
  write(*,"(47X,'THIS SERIES RUN ',22X,/,'SERIES TITLE- ',A80,'  SERIES NO. ',A15,/,45X,'PERIOD COVERED- ',I2,'/',I2,' TO ',I2,'/',I2,/,/,36X,'TYPE OF RUN - ',3A4,A3,5A4,/,42X,2A4,' PRINTOUT.',1X,2A4,' CHARTS.')") &
       title, 'CONSTRUCTION CO', 1, 85, 12, 94, 'MULT', 'IPLI', 'CATI', 'VE  ', 'SEAS', 'ONAL', &
       ' ADJ', 'USTM', 'ENT.', 'STAN', 'DARD', '    ', ' NO '
  write(*,"(5X,'ERROR MESSAGES FOR Z-11.2 RUN ',I3,' : ')") 1
  ! layouts built at run time, then used
  write(built,"('(A1,3X,',A8,'2X,12(1X,F8.',I1,'),6X,F8.',I1,')')") '2H19,I2,', 2, 2
  write(*,'(A)') trim(built)
  do k = 1, 12
     row(k) = 100d0 + k * 1.125d0 - 5d0 * mod(k, 3)
  end do
  row(1) = 1d10
  row(2) = 1d10
  write(*, built) ' ', 85, row, 99.5d0
  write(built,"('(A1,12X,14H TABLE TOTAL- ,F12.',I1,',A1,8X,6HMEAN- ,F9.',I1,',8X,16HSTD. DEVIATION- ,F9.',I1,')')") 1, 1, 1
  write(*,'(A)') trim(built)
  write(*, built) ' ', 12345.25d0, ' ', 102.875d0, 3.45d0
  write(built,"('(A1,3X,',A8,'2X,12(1X,F8.',I1,')',8X,')')") '4HS.D., ', 1
  write(*, built) ' ', (0.05d0 * k, k = 1, 12)
  write(built,"('(10X,A',I2,',14H SEARCHED FOR ,A6,18H, SERIES NOT ','FOUND)')") 9
  write(*,'(A)') trim(built)
  write(*, built) fname, ident
  write(built,"('(10X,A',I2,',14H SEARCHED FOR ,A6,22H, REQUESTED ','DATA TO 19,I2,10H NOT FOUND)')") 9
  write(*, built) fname, ident, 88
  write(built,"('(12F6.',I1,',I2,A6)         ') ") 3
  write(*,'(A,A1)') built(1:30), '|'
  write(built,"('(6F12.',I1,',/,6F12.',I1,',I2,A6)')") 1, 1
  write(*,'(A)') trim(built)
  write(*,'(A1,3X,2H19,I2, 8X,F10.2,3(14X,F10.2), 12X,F10.2)') ' ', 85, 1.5d0, 2.25d0, &
       -3.125d0, 1d10, 4.0d0
  write(*,'(A1,3X,2H19,I2,10X,2PF8.1,3(16X,F8.1),14X,0PF8.1)') ' ', 86, 1.0d0, 0.755d0, &
       0.5d0, 0.0d0, 1.25d0
  write(built,"('(6X,4HI   ,12F9.',I1,',/,6X,4HS   ,12F9.',I1,',/,4X,6HRATIO ,12F9.2)')") 3, 3
  write(*, built) (0.1d0 * k, k = 1, 12), (0.01d0 * k, k = 1, 12), (10d0 / k, k = 1, 12)
  ! reading: the standard data records and a user's format over several records
  recs(1) = '  1234 -12.5   100     0123456    .5  1e2   -1-31 2 3    1d0       9999985ABCDEF'
  read(recs(1), '(12F6.1,I2,A6)') v, iy, name6
  write(*,'(12(1X,E24.16),I4,1X,A6)') v, iy, name6
  read(recs(1), '(12F6.3,I2,A6)') v, iy, name6
  write(*,'(12(1X,E24.16))') v
  recs(1) = '      1234.5          12      -0.001           3                        '
  recs(2) = '           7         8.5           0                    1e-2        1 2 01ABCDEF'
  read(recs(1:2), '(6F12.2,/,6F12.2,I2,A6)') v, iy, name6
  write(*,'(12(1X,E24.16),I4,1X,A6)') v, iy, name6
  recs(1) = '  12345.6789'
  recs(2) = '       12345'
  recs(3) = '   -0.000001'
  recs(4) = '            '
  read(recs(1:4), '(F12.2)') w
  write(*,'(4(1X,E24.16))') w
  read(recs(1:4), '(1X,2PF11.2)') w
  write(*,'(4(1X,E24.16))') w
  recs(1) = '            123456              -7.5               1e3                  03HOUSIN'
  read(recs(1), '(4F18.2,I2,A6)') w, iy, name6
  write(*,'(4(1X,E24.16),I4,1X,A6)') w, iy, name6
  recs(1) = '          42       0.125        -1 2           9xxxxxxxxxxxxxxxxxxxxxxxx99HOUSIN'
  read(recs(1), '(4F12.3,24X,I2,A6)') w, iy, name6
  write(*,'(4(1X,E24.16),I4,1X,A6)') w, iy, name6
end program
