unit Tallies;

{$mode objfpc}{$H+}

interface

type
  TTally = record
    Total, Items: Integer;
  end;

procedure Count(var T: TTally; Amount: Integer);

implementation

procedure Count(var T: TTally; Amount: Integer);
begin
  Inc(T.Total, Amount);
  Inc(T.Items);
end;

end.
