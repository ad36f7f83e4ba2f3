program Tally;

{$APPTYPE CONSOLE}

// Builds once Classes and SysUtils are in its uses clause: `tessaly fix-uses` finds them.

var
  Names: TStringList;
begin
  Names := TStringList.Create;
  Names.CommaText := 'pear,apple,fig';
  Names.Sort;
  WriteLn(UpperCase(Names[0]), ' of ', IntToStr(Names.Count));
  Names.Free;
end.
