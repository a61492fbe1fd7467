TELL 'inside';
