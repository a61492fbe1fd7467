! A database bank whose description is longer than a line: QUERY BANKS shows it whole with
! the bank's flags after it, and the other banks' lines keep their columns. A database name
! longer than the driver takes is refused, never cut to another name.
SYSTEM 'mkdir -p a_folder_whose_name_is_long_enough_to_pass_the_width_of_a_page/and_a_second_level';
OPEN <EXTERNAL PROTECT LOGIN='\user\\a_folder_whose_name_is_long_enough_to_pass_the_width_of_a_page/and_a_second_level/bank.db' DRIVER=CvnSql1> SOURCE AS LONG;
OPEN <EXTERNAL LOGIN='\user\\a_folder_whose_name_is_long_enough_to_pass_the_width_of_a_page/and_a_second_level/a_database_file_whose_name_takes_it_past_the_limit.db' DRIVER=CvnSql1> SOURCE AS CUT;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS DB;
QUERY BANKS;
CLOSE LONG;
QUERY BANKS;
SYSTEM 'ls a_folder_whose_name_is_long_enough_to_pass_the_width_of_a_page/and_a_second_level';
STOP;
